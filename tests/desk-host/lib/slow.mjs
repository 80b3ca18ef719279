// Slow answers of the host double, for the page's tests: an answer that sends
// its headers and then a byte now and then, never ending, and an answer that
// is made at once (from the state as it is then) but sent only later.

// Sends 200 and its headers, then one blank every `everyMs` until the caller
// hangs up or the double closes. Never ends the body.
export function trickleForever(res, everyMs = 1000) {
  res.writeHead(200, { "content-type": "application/json" });
  res.write(" ");
  const timer = setInterval(() => res.write(" "), everyMs);
  res.once("close", () => clearInterval(timer));
}

// Waits `ms` before an answer already made is sent; ends early when the
// caller hangs up. True when the answer should still be sent.
export function holdAnswer(res, ms) {
  return new Promise((done) => {
    const timer = setTimeout(() => done(!res.destroyed), ms);
    res.once("close", () => {
      clearTimeout(timer);
      done(false);
    });
  });
}

// One kind of slow answer per operation key, each for `times` requests.
export function slowAnswers() {
  const kinds = new Map(); // op -> { kind: "trickle" | "late", ms, times }
  return {
    set(op, kind, { ms = 0, times = Infinity } = {}) {
      kinds.set(op, { kind, ms, times });
    },
    clear() {
      kinds.clear();
    },
    // The slow answer for a request, counted as used.
    take(keys, kind) {
      for (const key of keys) {
        const slow = key && kinds.get(key);
        if (slow && slow.kind === kind && slow.times > 0) {
          slow.times -= 1;
          if (slow.times <= 0) kinds.delete(key);
          return slow;
        }
      }
      return null;
    },
  };
}
