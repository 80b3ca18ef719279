import type { ChatAnswer, ClipGate, Composer, Issue, Proposal } from "../api";
import type { Run } from "../shared/types";
import type { DraftQueue } from "./draftQueue";
import { proposedList } from "./draftText";

/** The host's operations that the draft's actions use. */
export interface DraftOps {
  grammar: (body: string) => Promise<unknown>;
  propose: (
    body: string,
    notes: string,
  ) => Promise<{ proposals?: Proposal[]; composer?: Composer }>;
  copy: () => Promise<unknown>;
  applyRevised: () => Promise<{ composer?: Composer }>;
  applyIssue: (issue: Issue) => Promise<{ composer?: Composer }>;
  chat: (prompt: string, mode: string) => Promise<ChatAnswer>;
}

export interface DraftActionDeps {
  box: Pick<DraftQueue, "settle" | "mark" | "take" | "sending">;
  gate: Pick<ClipGate, "share">;
  run: Run;
  ops: DraftOps;
}

/**
 * The actions on the attached clip's draft. Each holds the clip's line from
 * the press to its answer, so no hand-over leaves between the draft it was
 * pressed on and the host's work; each first waits for the draft's save in
 * flight (the press is what made the text area lose the focus), so the host
 * never works on an older draft than the one on screen. Those that post or
 * rewrite the saved draft go one at a time (the box's `sending`).
 */
export function draftActions({ box, gate, run, ops }: DraftActionDeps) {
  // The answer's draft text, unless the member typed since the request left.
  const withBody = async (request: () => Promise<{ composer?: Composer }>) => {
    const { answer, sent } = await box.sending(request);
    const next = answer.composer?.body;
    if (typeof next === "string") box.take(next, sent);
  };
  return {
    grammar: (body: string) =>
      run("grammar", () =>
        gate.share("grammar", async () => {
          await box.settle();
          await ops.grammar(body);
        }),
      ),
    compose: (body: string, onProposals: (list: Proposal[]) => void) =>
      run("propose", () =>
        gate.share("propose", async () => {
          await box.settle();
          onProposals(proposedList(await ops.propose(body, "")));
        }),
      ),
    // The host posts the draft it has saved: the text on screen at the press.
    send: () => run("send", () => gate.share("copy", () => box.sending(() => ops.copy(), true))),
    useRevised: () =>
      run("revised", () => gate.share("applyRevised", () => withBody(() => ops.applyRevised()))),
    applyIssue: (issue: Issue) =>
      run("apply", () => gate.share("applyIssue", () => withBody(() => ops.applyIssue(issue)))),
    /** The agent's message: gives the answer, whose composer fills the box as an answer does. */
    chat: (prompt: string) =>
      gate.share("chat", async () => {
        const { answer, sent } = await box.sending(() => ops.chat(prompt, "chat"));
        if (answer.composer) box.take(answer.composer.body || "", sent);
        return answer;
      }),
  };
}
