import { useState, type KeyboardEvent } from "react";
import { api, type ChatAnswer, type Composer, type Message } from "../api";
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
  onApplied?: (composer: Composer, sent?: unknown) => void;
  /** Waits for the draft's save in flight before the agent works on it. */
  beforeSend?: () => Promise<unknown>;
  /**
   * Sends a message on the attached clip and takes the answer's composer
   * itself; in place of `beforeSend`, `api.chat` and `onApplied`.
   */
  talk?: (prompt: string) => Promise<ChatAnswer>;
  /** Why the clip's line is shut (Send is off then), or null. */
  shut?: string | null;
}

/** The chat with the agent, which may rewrite the draft. */
export function AgentPanel({
  ready,
  reason,
  onApplied,
  beforeSend,
  talk,
  shut = null,
}: AgentPanelProps) {
  const [input, setInput] = useState("");
  const [thread, setThread] = useState<Message[]>([]);
  const [waiting, setWaiting] = useState(false);
  const [error, setError] = useState<string | null>(null);

  async function send() {
    const prompt = input.trim();
    if (prompt === "" || !ready || waiting || shut !== null) return;
    setWaiting(true);
    setError(null);
    setThread((shown) => [...shown, { role: "user", content: prompt }]);
    setInput("");
    try {
      if (talk) {
        setThread((await talk(prompt)).thread?.messages ?? []);
        return;
      }
      const sent = await beforeSend?.();
      const answer = await api.chat(prompt, "chat");
      setThread(answer.thread?.messages ?? []);
      if (answer.composer) onApplied?.(answer.composer, sent);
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
          disabled={!ready || waiting || shut !== null || input.trim() === ""}
          onClick={() => void send()}
        >
          Send
        </button>
      </div>
    </div>
  );
}
