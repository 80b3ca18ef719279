import { useState, type KeyboardEvent } from "react";
import { api, type Composer, type Message } from "../api";
import { failureText } from "../shared/failureText";
import { ProgressTrack } from "../widgets/ProgressTrack";

// The roles that have a look of their own; a host text never picks a class.
const ROLE_CLASSES = new Set(["user", "assistant"]);

export function bubbleClass(role: unknown): string {
  return typeof role === "string" && ROLE_CLASSES.has(role) ? `bubble ${role}` : "bubble";
}

export interface AgentPanelProps {
  ready: boolean;
  reason: string;
  /** Takes the answer's composer; `sent` is what `beforeSend` gave as the message left. */
  onApplied: (composer: Composer, sent?: unknown) => void;
  /** Waits for the draft's save in flight before the agent works on it. */
  beforeSend?: () => Promise<unknown>;
}

/** The chat with the agent, which may rewrite the draft. */
export function AgentPanel({ ready, reason, onApplied, beforeSend }: AgentPanelProps) {
  const [input, setInput] = useState("");
  const [thread, setThread] = useState<Message[]>([]);
  const [waiting, setWaiting] = useState(false);
  const [error, setError] = useState<string | null>(null);

  async function send() {
    const prompt = input.trim();
    if (prompt === "" || !ready || waiting) return;
    setWaiting(true);
    setError(null);
    setThread((shown) => [...shown, { role: "user", content: prompt }]);
    setInput("");
    try {
      const sent = await beforeSend?.();
      const answer = await api.chat(prompt, "chat");
      setThread(answer.thread?.messages ?? []);
      if (answer.composer) onApplied(answer.composer, sent);
    } catch (failure) {
      setError(failureText(failure));
    } finally {
      setWaiting(false);
    }
  }

  const onKey = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === "Enter" && !event.shiftKey) {
      event.preventDefault();
      void send();
    }
  };

  return (
    <div className="desk-agent compact">
      <div className="desk-agent-head">
        <b>Grok 4.6</b>
        {ready ? null : <span className="faint">{reason}</span>}
      </div>
      <div className="thread">
        {thread.map((message, index) => (
          <div key={index} className={bubbleClass(message.role)}>
            {message.content}
          </div>
        ))}
      </div>
      <ProgressTrack label="Grok" running={waiting} />
      {error ? <div className="issue">{error}</div> : null}
      <div className="agent-compose">
        <textarea
          className="body agent-in"
          placeholder={ready ? "Message" : reason}
          value={input}
          disabled={!ready || waiting}
          onChange={(event) => setInput(event.target.value)}
          onKeyDown={onKey}
        />
        <button
          type="button"
          className="btn primary send-in"
          disabled={!ready || waiting || input.trim() === ""}
          onClick={() => void send()}
        >
          Send
        </button>
      </div>
    </div>
  );
}
