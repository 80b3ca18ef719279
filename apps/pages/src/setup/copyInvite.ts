import { api, type Id } from "../api";

export const NO_INVITE_TEXT = "The host sent no invite text to copy.";

/**
 * Asks the host for an invite text, puts it on the browser's clipboard (a
 * refusal is passed over) and on the host Mac's pasteboard, and gives the
 * invite note. Fails when the host refuses the invite or the pasteboard copy,
 * or sends no text to copy.
 */
export async function copyInvite(request: { user_id?: Id; reset?: boolean } = {}): Promise<string> {
  const answer = await api.invitePack(request);
  // Nothing to paste is no copy: the note would say "Copied" over an empty clipboard.
  const text = answer.text ?? "";
  if (text === "") throw new Error(NO_INVITE_TEXT);
  try {
    await navigator.clipboard.writeText(text);
  } catch {
    // the host's copy still follows
  }
  await api.clipboard(text);
  return answer.handle
    ? `Copied invite for @${answer.handle}. Paste into iMessage.`
    : "Copied join link. Paste into iMessage.";
}
