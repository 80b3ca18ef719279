import { describe, expect, it } from "vitest";
import { draftQueue } from "./draftQueue";

// A host whose answers to the saves the test gives one by one.
function host() {
  const sent: string[] = [];
  const answers: { ok: () => void; fail: (text: string) => void }[] = [];
  const reports: (string | null)[] = [];
  const queue = draftQueue(
    (body) =>
      new Promise<void>((ok, no) => {
        sent.push(body);
        answers.push({ ok, fail: (text) => no(new Error(text)) });
      }),
    (error) => reports.push(error),
  );
  const flush = () => new Promise((done) => setTimeout(done, 0));
  const answer = async (how: "ok" | string) => {
    const next = answers.shift()!;
    if (how === "ok") next.ok();
    else next.fail(how);
    await flush();
  };
  return { queue, sent, reports, answer, flush };
}

describe("draft saves", () => {
  it("never overlap: while one is on its way only the latest newer text waits", async () => {
    const { queue, sent, answer, flush } = host();
    const first = queue.store("a");
    const second = queue.store("ab");
    const third = queue.store("abc");
    await flush();
    expect(sent).toEqual(["a"]);
    await answer("ok");
    await first;
    expect(sent).toEqual(["a", "abc"]);
    await answer("ok");
    await expect(Promise.all([second, third])).resolves.toEqual([undefined, undefined]);
    expect(sent).toEqual(["a", "abc"]);
  });

  it("holds a text whose save failed until a save succeeds", async () => {
    const { queue, reports, answer, flush } = host();
    const failed = queue.store("keep me").catch((f: Error) => f.message);
    await flush();
    await answer("the draft is locked");
    expect(await failed).toBe("the draft is locked");
    expect(queue.held()).toBe("keep me");
    expect(reports).toEqual(["the draft is locked"]);
    const again = queue.store("keep me");
    await flush();
    await answer("ok");
    await again;
    expect(queue.held()).toBeNull();
    expect(reports).toEqual(["the draft is locked", null]);
  });

  it("lets a held text go when the member types over it", async () => {
    const { queue, reports, answer, flush } = host();
    const failed = queue.store("old").catch(() => {});
    await flush();
    await answer("Internal Server Error");
    await failed;
    queue.edited();
    expect(queue.held()).toBeNull();
    expect(reports).toEqual(["Internal Server Error", null]);
  });

  it("holds nothing when the member typed while the failed save was on its way", async () => {
    const { queue, reports, answer, flush } = host();
    const failed = queue.store("old").catch(() => {});
    await flush();
    queue.edited();
    await answer("Internal Server Error");
    await failed;
    expect(queue.held()).toBeNull();
    expect(reports).toEqual([]);
  });

  it("waits when idle for the save on its way and the one waiting, and never fails", async () => {
    const { queue, sent, answer, flush } = host();
    void queue.store("a").catch(() => {});
    void queue.store("ab").catch(() => {});
    let idle = false;
    const waited = queue.idle().then(() => (idle = true));
    await flush();
    await answer("down");
    expect(idle).toBe(false);
    await answer("ok");
    await waited;
    expect(sent).toEqual(["a", "ab"]);
    expect(idle).toBe(true);
  });

  it("settles by waiting for the save on its way, or by saving an edited draft", async () => {
    const { queue, sent, answer, flush } = host();
    await queue.settle("nothing edited");
    expect(sent).toEqual([]);
    queue.edited();
    const settled = queue.settle("edited");
    await flush();
    expect(sent).toEqual(["edited"]);
    await answer("ok");
    await settled;
    const onItsWay = queue.store("blurred");
    const waiting = queue.settle("blurred").catch((f: Error) => f.message);
    await flush();
    await answer("locked");
    await onItsWay.catch(() => {});
    expect(await waiting).toBe("locked");
    expect(sent).toEqual(["edited", "blurred"]);
  });
});
