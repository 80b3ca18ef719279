import type { ReactNode } from "react";
import { api, type Composer, type Proposal } from "../api";
import { CopyButton } from "../widgets/CopyButton";
import { draftActions } from "./clipActions";
import { charCount, isBlank } from "./draftText";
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
  /** The composer's revised text and issues are the attached clip's (default true). */
  ownBoot?: boolean;
  run: Run;
  onProposals: (list: Proposal[]) => void;
  /** The agent is working on the draft: "Send to X" waits for it. */
  agentBusy?: boolean;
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

  const actions = draftActions({ box: saver, gate: saver.gate, run, ops: api });
  // While a hand-over waits or runs nothing that works on the clip can start,
  // whatever the busy label says; the box says why.
  const shut = saver.shut !== null;
  // What the composer holds for another clip than the attached one is not shown.
  const own = p.ownBoot !== false;
  const revised = own ? composer.revised : undefined;
  const issues = own ? (composer.issues ?? []) : [];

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
          disabled={!p.gateOpen || busy !== null || shut || p.transcribing || blank}
          onClick={() => void actions.grammar(body)}
        >
          Grammar
        </button>
        <button
          type="button"
          className="btn"
          disabled={!canCompose || busy !== null || shut}
          onClick={() => void actions.compose(body, p.onProposals)}
        >
          Compose
        </button>
        {p.download}
        <button
          type="button"
          className="btn primary"
          disabled={busy !== null || shut || p.agentBusy === true || blank}
          onClick={() => void actions.send()}
        >
          Send to X
        </button>
      </div>
      {revised ? (
        <RevisedText text={revised} disabled={shut} onUse={() => void actions.useRevised()} />
      ) : null}
      {issues.map((issue) => (
        <GrammarIssue
          key={String(issue.id)}
          issue={issue}
          disabled={shut}
          onApply={() => void actions.applyIssue(issue)}
        />
      ))}
    </div>
  );
}
