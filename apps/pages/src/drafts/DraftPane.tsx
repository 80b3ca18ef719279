import type { ReactNode } from "react";
import { api, type Composer, type Proposal } from "../api";
import { CopyButton } from "../widgets/CopyButton";
import { charCount, isBlank, proposedList } from "./draftText";
import { GrammarIssue } from "./GrammarIssue";
import { RevisedText } from "./RevisedText";
import type { DraftSaver } from "./useDraftSaver";
import type { Run } from "../shared/types";

export interface DraftPaneProps {
  composer: Composer;
  busy: string | null;
  gateOpen: boolean;
  transcribing: boolean;
  hasCues: boolean;
  saver: DraftSaver;
  run: Run;
  onProposals: (list: Proposal[]) => void;
  /** The download button, third in the action row. */
  download?: ReactNode;
}

/** The draft editor with its count, its actions and the grammar results. */
export function DraftPane(p: DraftPaneProps) {
  const { composer, busy, saver, run } = p;
  const body = saver.body;
  const blank = isBlank(body);
  const canCompose =
    p.gateOpen && !p.transcribing && (!blank || p.hasCues || !!composer.transcript_path);

  // Every action that sends or transforms the draft first waits for the save
  // in flight (the press that starts it is what made the text area lose the
  // focus), so the host never works on an older draft than the one on screen.
  const grammar = () =>
    run("grammar", async () => {
      await saver.settle();
      await api.grammar(body);
    });
  const compose = () =>
    run("propose", async () => {
      await saver.settle();
      p.onProposals(proposedList(await api.propose(body, "")));
    });
  const send = () =>
    run("send", async () => {
      await saver.settle();
      await api.copy();
    });
  // The answer's draft text, unless the member typed since the request left.
  const withBody = async (request: () => Promise<{ composer?: Composer }>) => {
    await saver.settle();
    const sent = saver.mark();
    const next = (await request()).composer?.body;
    if (typeof next === "string") saver.take(next, sent);
  };
  const takeRevised = () => run("revised", () => withBody(() => api.applyRevised()));
  const applyIssue = (issue: NonNullable<Composer["issues"]>[number]) =>
    run("apply", () => withBody(() => api.applyIssue(issue)));

  return (
    <div className="draft-pane">
      <div className="draft-box">
        <CopyButton text={body} toHost={api.clipboard} />
        <textarea
          className="body"
          placeholder="Your draft"
          value={body}
          readOnly={saver.shut !== null}
          onChange={(event) => saver.typed(event.target.value)}
          onBlur={() => void saver.left()}
        />
      </div>
      <div className="draft-meta faint">{charCount(body)} chars</div>
      {saver.shut !== null ? (
        <p className="draft-shut faint" role="status">
          {saver.shut}
        </p>
      ) : null}
      {saver.error !== null ? (
        <p className="issue draft-error" role="alert">
          {saver.error}
        </p>
      ) : null}
      <div className="actions">
        <button
          type="button"
          className="btn"
          disabled={!p.gateOpen || busy !== null || p.transcribing || blank}
          onClick={() => void grammar()}
        >
          Grammar
        </button>
        <button
          type="button"
          className="btn"
          disabled={!canCompose || busy !== null}
          onClick={() => void compose()}
        >
          Compose
        </button>
        {p.download}
        <button
          type="button"
          className="btn primary"
          disabled={busy !== null || blank}
          onClick={() => void send()}
        >
          Send to X
        </button>
      </div>
      {composer.revised ? (
        <RevisedText text={composer.revised} onUse={() => void takeRevised()} />
      ) : null}
      {(composer.issues ?? []).map((issue) => (
        <GrammarIssue key={String(issue.id)} issue={issue} onApply={() => void applyIssue(issue)} />
      ))}
    </div>
  );
}
