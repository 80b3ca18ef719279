import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { api, apiFetch, downloadUrl, invokeNative, mediaUrl, uploadClip } from "./api";

type Sent = { path: string; init: RequestInit };

let sent: Sent[];
let answer: () => Response;

beforeEach(() => {
  sent = [];
  answer = () => new Response("{}", { status: 200 });
  vi.stubGlobal(
    "fetch",
    vi.fn(async (path: string, init: RequestInit) => {
      sent.push({ path, init });
      return answer();
    }),
  );
});
afterEach(() => {
  vi.unstubAllGlobals();
  delete window.__WINDOW_SHELL__;
  delete window.__WINDOW_SHELL_INTERNALS__;
});

describe("apiFetch answers", () => {
  it.each([
    ["204 without a body", () => new Response(null, { status: 204 })],
    ["200 with an empty body", () => new Response("", { status: 200 })],
    ["200 with an HTML body", () => new Response("<p>hi</p>", { status: 200 })],
    ["200 with JSON null", () => new Response("null", { status: 200 })],
  ])("%s gives the empty object", async (_name, make) => {
    answer = make;
    await expect(apiFetch("/api/x")).resolves.toEqual({});
  });

  it.each([
    ["an HTML body", "<html>oops</html>", "Bad Gateway"],
    ["an empty error", '{"error":""}', "Bad Gateway"],
    ["no error key", '{"ok":false}', "Bad Gateway"],
    ["the host's error", '{"error":"handle taken"}', "handle taken"],
  ])("a failure with %s fails with %j", async (_name, body, message) => {
    answer = () => new Response(body, { status: 502, statusText: "Bad Gateway" });
    await expect(apiFetch("/api/x")).rejects.toThrow(new Error(message));
  });

  it("sends the JSON content type and the credentials, GET by default", async () => {
    await apiFetch("/api/x");
    expect(sent[0].init).toMatchObject({
      method: "GET",
      credentials: "include",
      headers: { "content-type": "application/json" },
    });
    expect(sent[0].init.body).toBeUndefined();
  });
});

describe("operations", () => {
  it("holds 66 operations", () => {
    expect(Object.keys(api)).toHaveLength(66);
  });

  it.each([
    ["bootstrap", () => api.bootstrap(), "GET", "/api/bootstrap", undefined],
    ["loopback", () => api.loopback(), "POST", "/api/loopback-session", undefined],
    ["logout", () => api.logout(), "POST", "/api/logout", "{}"],
    ["presence()", () => api.presence(), "POST", "/api/presence", "{}"],
    [
      "presence without a clip",
      () => api.presence({ tab: "desk", clip: undefined }),
      "POST",
      "/api/presence",
      '{"tab":"desk"}',
    ],
    ["invitePack()", () => api.invitePack(), "POST", "/api/invite", "{}"],
    [
      "invitePack reset",
      () => api.invitePack({ user_id: "u1", reset: true }),
      "POST",
      "/api/invite",
      '{"user_id":"u1","reset":true}',
    ],
    [
      "propose",
      () => api.propose("Draft", ""),
      "POST",
      "/api/composer/propose",
      '{"body":"Draft","notes":"","style":"medium"}',
    ],
    ["transcribe()", () => api.transcribe(), "POST", "/api/tape/transcribe", '{"force":true}'],
    ["opsLogs()", () => api.opsLogs(), "GET", "/api/ops/logs?n=160", undefined],
    ["opsLogs(180)", () => api.opsLogs(180), "GET", "/api/ops/logs?n=180", undefined],
    [
      "accountStatus",
      () => api.accountStatus("a7", "inactive"),
      "POST",
      "/api/accounts/a7/status",
      '{"status":"inactive"}',
    ],
    [
      "connection",
      () => api.connection("c1", "connect"),
      "POST",
      "/api/connections/c1",
      '{"action":"connect"}',
    ],
    ["deleteUser", () => api.deleteUser("u2"), "POST", "/api/users/u2/delete", "{}"],
    ["clipboard", () => api.clipboard("hi"), "POST", "/api/composer/clipboard", '{"body":"hi"}'],
    ["setStt", () => api.setStt("base"), "POST", "/api/stt", '{"level":"base"}'],
    ["stt", () => api.stt(), "GET", "/api/stt", undefined],
  ])("%s", async (_name, call, method, path, body) => {
    await call();
    expect(sent).toHaveLength(1);
    expect(sent[0].path).toBe(path);
    expect(sent[0].init.method).toBe(method);
    expect(sent[0].init.body).toBe(body);
    expect(sent[0].init.headers).toEqual({ "content-type": "application/json" });
    expect(sent[0].init.credentials).toBe("include");
  });
});

describe("addresses", () => {
  it.each([
    ["clips/a b.mp4", "/api/clips/download?src=clips%2Fa%20b.mp4"],
    ["x&y?z", "/api/clips/download?src=x%26y%3Fz"],
    ["", "/api/clips/download?src="],
  ])("downloadUrl(%j)", (path, address) => {
    expect(downloadUrl(path)).toBe(address);
    expect(api.downloadUrl(path)).toBe(address);
  });

  it("builds the media address the same way", () => {
    expect(mediaUrl("dvr/a b&c.mp4")).toBe("/api/media?src=dvr%2Fa%20b%26c.mp4");
  });
});

describe("uploadClip", () => {
  it("sends the raw file with its name and no content type of its own", async () => {
    answer = () => new Response('{"clips":[{"path":"u/a.mp4"}]}', { status: 200 });
    const file = new File(["abc"], "my clip (1).mp4", { type: "video/mp4" });
    await expect(uploadClip(file)).resolves.toEqual({ clips: [{ path: "u/a.mp4" }] });
    expect(sent[0].path).toBe("/api/clips/upload");
    expect(sent[0].init).toMatchObject({ method: "POST", credentials: "include", body: file });
    expect(sent[0].init.headers).toEqual({ "x-filename": "my clip (1).mp4" });
  });

  it("judges a failure like apiFetch", async () => {
    answer = () => new Response('{"error":"too big"}', { status: 413 });
    await expect(api.uploadClip(new File(["a"], "a.mp4"))).rejects.toThrow("too big");
  });
});

describe("invokeNative", () => {
  it("gives null without calling anything outside the window", async () => {
    const internal = vi.fn();
    window.__WINDOW_SHELL_INTERNALS__ = { invoke: internal };
    await expect(invokeNative("check_update")).resolves.toBeNull();
    window.__WINDOW_SHELL__ = {};
    await expect(invokeNative("check_update")).resolves.toBeNull();
    expect(internal).not.toHaveBeenCalled();
  });

  it("passes the answer on, with the arguments absent when none are given", async () => {
    const invoke = vi.fn(async () => ({ up: true }));
    window.__WINDOW_SHELL__ = { core: { invoke } };
    await expect(invokeNative("host_restart")).resolves.toEqual({ up: true });
    expect(invoke.mock.calls[0]).toEqual(["host_restart"]);
    await invokeNative("open_folder", { id: "logs" });
    expect(invoke.mock.calls[1]).toEqual(["open_folder", { id: "logs" }]);
  });

  it("passes a rejection on as its plain text", async () => {
    window.__WINDOW_SHELL__ = { core: { invoke: () => Promise.reject("download failed") } };
    await expect(invokeNative("install_update")).rejects.toBe("download failed");
  });
});
