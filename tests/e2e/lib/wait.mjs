// The one wait of the page suites: polls `check()` (sync or async) until it
// holds. The limit only ends a hung test; it is no measure of speed. `what`
// names what was awaited in the failure (a function is called at that time).
export async function until(check, { timeout = 30_000, what = "the condition" } = {}) {
  const end = Date.now() + timeout;
  while (!(await check())) {
    if (Date.now() > end) {
      throw new Error(`timed out waiting for ${typeof what === "function" ? what() : what}`);
    }
    await new Promise((done) => setTimeout(done, 25));
  }
}
