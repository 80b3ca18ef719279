import { api, type Id } from "../api";

/**
 * Asks the host for an invite text, puts it on the browser's clipboard (a
 * refusal is passed over) and on the host Mac's pasteboard, and gives the
 * invite note. Fails when the host refuses the invite or the pasteboard copy.
 */
export async function copyInvite(request: { user_id?: Id; reset?: boolean } = {}): Promise<string> {
  const answer = await api.invitePack(request);
  const text = answer.text ?? "";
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
