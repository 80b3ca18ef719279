import { afterEach, describe, expect, it, vi } from "vitest";
import { api } from "../api";
import { loadOps } from "./loadOps";

vi.mock("../api", () => ({ api: { ops: vi.fn(), opsLogs: vi.fn(), sessions: vi.fn() } }));
const mocked = vi.mocked(api);

// A request that never answers and ends when its signal aborts, as the API client's do.
const hangs = (signal?: AbortSignal) =>
  new Promise<never>((_done, fail) => signal?.addEventListener("abort", () => fail(signal.reason)));
const signalOf = (fn: { mock: { calls: unknown[][] } }) =>
  fn.mock.calls[0].find((a) => a instanceof AbortSignal) as AbortSignal;

afterEach(() => vi.resetAllMocks());

describe("an ops pass", () => {
  it("ends the other two requests once one fails", async () => {
    mocked.ops.mockRejectedValue(new Error("down"));
    mocked.opsLogs.mockImplementation((_n, signal) => hangs(signal));
    mocked.sessions.mockImplementation((signal) => hangs(signal));
    await expect(loadOps()).rejects.toThrow("down");
    expect([signalOf(mocked.opsLogs).aborted, signalOf(mocked.sessions).aborted]).toEqual([
      true,
      true,
    ]);
  });

  it("ends all three when its own signal aborts", async () => {
    mocked.ops.mockImplementation((signal) => hangs(signal));
    mocked.opsLogs.mockImplementation((_n, signal) => hangs(signal));
    mocked.sessions.mockImplementation((signal) => hangs(signal));
    const ended = new AbortController();
    const pass = loadOps(ended.signal);
    ended.abort();
    await expect(pass).rejects.toThrow();
    expect([mocked.ops, mocked.opsLogs, mocked.sessions].map((f) => signalOf(f).aborted)).toEqual([
      true,
      true,
      true,
    ]);
  });

  it("gives the three answers together", async () => {
    mocked.ops.mockResolvedValue({ host: { pid: 1 } });
    mocked.opsLogs.mockResolvedValue({ logs: [{ msg: "up" }] });
    mocked.sessions.mockResolvedValue({});
    expect(await loadOps()).toEqual({
      ops: { host: { pid: 1 } },
      logs: [{ msg: "up" }],
      sessions: [],
    });
  });
});
