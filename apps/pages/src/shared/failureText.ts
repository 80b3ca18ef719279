/** A failure as the screens show it: its message when it has one, else the failure itself as text. */
export function failureText(failure: unknown): string {
  if (failure instanceof Error && failure.message) return failure.message;
  if (typeof failure === "object" && failure !== null && "message" in failure) {
    const message = (failure as { message: unknown }).message;
    if (typeof message === "string" && message) return message;
  }
  return String(failure);
}
