import type { Composer, Proposal } from "../api";

/** A draft's length as the desk counts it: UTF-16 code units, blanks and line breaks included. */
export function charCount(text: string): number {
  return text.length;
}

export function isBlank(text: string | undefined | null): boolean {
  return (text ?? "").trim() === "";
}

/** The proposals worth showing: those with a non-empty body, in the host's order. */
export function withBody(proposals: Proposal[] | undefined | null): Proposal[] {
  return (proposals ?? []).filter((p) => typeof p.body === "string" && p.body !== "");
}

/** A proposal's header: its label, else its id, else its place counted from 1. */
export function proposalTitle(proposal: Proposal, index: number): string {
  if (proposal.label) return proposal.label;
  if (proposal.id !== undefined && proposal.id !== null && proposal.id !== "")
    return String(proposal.id);
  return `Option ${index + 1}`;
}

/** The proposals of a "Compose" answer: its own list, else its composer's. */
export function proposedList(answer: { proposals?: Proposal[]; composer?: Composer }): Proposal[] {
  return withBody(answer.proposals ?? answer.composer?.proposals);
}
