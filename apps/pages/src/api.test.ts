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
    ["200 with a JSON number", () => new Response("5", { status: 200 })],
    ["200 with a JSON text", () => new Response('"ok"', { status: 200 })],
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

// Every operation of the table: its call, then method, path, query and body as
// sent. `null` for the body: none is sent. The raw upload and the address
// builder follow in rows of their own below.
const OPERATIONS: [string, () => unknown, string, string, string, string | null][] = [
  // Session and sign-in
  ["bootstrap", () => api.bootstrap(), "GET", "/api/bootstrap", "", null],
  ["session", () => api.session(), "GET", "/api/session", "", null],
  [
    "signup",
    () => api.signup({ handle: "ann", password: "pw", gate: "g" }),
    "POST",
    "/api/signup",
    "",
    '{"handle":"ann","password":"pw","gate":"g"}',
  ],
  [
    "login",
    () => api.login("ann", "pw"),
    "POST",
    "/api/login",
    "",
    '{"handle":"ann","password":"pw"}',
  ],
  ["logout", () => api.logout(), "POST", "/api/logout", "", "{}"],
  ["loopback", () => api.loopback(), "POST", "/api/loopback-session", "", null],
  [
    "claimInvite",
    () => api.claimInvite("ann", "tok", "pw"),
    "POST",
    "/api/invite/claim",
    "",
    '{"handle":"ann","token":"tok","password":"pw"}',
  ],
  [
    "presence",
    () => api.presence({ tab: "desk", clip: undefined }),
    "POST",
    "/api/presence",
    "",
    '{"tab":"desk"}',
  ],
  // Workspace, posting accounts and members
  [
    "saveWorkspace",
    () => api.saveWorkspace({ theme: "paper" }),
    "POST",
    "/api/workspace",
    "",
    '{"theme":"paper"}',
  ],
  [
    "saveAccount",
    () => api.saveAccount({ name: "", handle: "wire" }),
    "POST",
    "/api/accounts",
    "",
    '{"name":"","handle":"wire"}',
  ],
  ["selectAccount", () => api.selectAccount(0), "POST", "/api/accounts/select", "", '{"id":0}'],
  [
    "accountStatus",
    () => api.accountStatus("a7", "inactive"),
    "POST",
    "/api/accounts/a7/status",
    "",
    '{"status":"inactive"}',
  ],
  ["deleteAccount", () => api.deleteAccount(7), "POST", "/api/accounts/7/delete", "", "{}"],
  [
    "createUser",
    () => api.createUser({ handle: "bo", display: "Bo", role: "editor" }),
    "POST",
    "/api/users",
    "",
    '{"handle":"bo","display":"Bo","role":"editor"}',
  ],
  [
    "setRole",
    () => api.setRole("u2", "viewer"),
    "POST",
    "/api/users/u2/role",
    "",
    '{"role":"viewer"}',
  ],
  [
    "updateUser",
    () => api.updateUser("u2", { display: "Bo B" }),
    "POST",
    "/api/users/u2/update",
    "",
    '{"display":"Bo B"}',
  ],
  ["deleteUser", () => api.deleteUser("u2"), "POST", "/api/users/u2/delete", "", "{}"],
  [
    "setPassword",
    () => api.setPassword("u2", " pw "),
    "POST",
    "/api/password",
    "",
    '{"user_id":"u2","password":" pw "}',
  ],
  [
    "invitePack",
    () => api.invitePack({ user_id: "u1", reset: true }),
    "POST",
    "/api/invite",
    "",
    '{"user_id":"u1","reset":true}',
  ],
  // Connections, settings, sharing, backup and update
  [
    "addConnection",
    () => api.addConnection({ label: "Wire", kind: "url", url: "https://w.example" }),
    "POST",
    "/api/connections",
    "",
    '{"label":"Wire","kind":"url","url":"https://w.example"}',
  ],
  [
    "connection",
    () => api.connection("c1", "connect"),
    "POST",
    "/api/connections/c1",
    "",
    '{"action":"connect"}',
  ],
  [
    "deleteConnection",
    () => api.deleteConnection("c1"),
    "POST",
    "/api/connections/c1/delete",
    "",
    "{}",
  ],
  ["cloudSettings", () => api.cloudSettings(), "GET", "/api/settings/cloud", "", null],
  [
    "saveCloud",
    () => api.saveCloud({ TALVERN_GATE_CODE: "1234" }),
    "POST",
    "/api/settings/cloud",
    "",
    '{"TALVERN_GATE_CODE":"1234"}',
  ],
  [
    "deskShare",
    () => api.deskShare({ lan: false }),
    "POST",
    "/api/desk/share",
    "",
    '{"lan":false}',
  ],
  ["desk", () => api.desk(), "GET", "/api/desk", "", null],
  ["backups", () => api.backups(), "GET", "/api/backup", "", null],
  ["createBackup", () => api.createBackup(), "POST", "/api/backup", "", "{}"],
  [
    "restoreBackup",
    () => api.restoreBackup("b1"),
    "POST",
    "/api/backup/restore",
    "",
    '{"id":"b1"}',
  ],
  ["latestUpdate", () => api.latestUpdate(), "GET", "/api/update/latest", "", null],
  // Drafts and agent
  [
    "saveComposer",
    () => api.saveComposer({ body: "" }),
    "POST",
    "/api/composer",
    "",
    '{"body":""}',
  ],
  ["check", () => api.check("Draft"), "POST", "/api/composer/check", "", '{"body":"Draft"}'],
  ["grammar", () => api.grammar("Draft"), "POST", "/api/composer/grammar", "", '{"body":"Draft"}'],
  [
    "applyIssue",
    () => api.applyIssue({ id: 3, from: "a", to: "b", reason: "r" }),
    "POST",
    "/api/composer/apply-issue",
    "",
    '{"issue":{"id":3,"from":"a","to":"b","reason":"r"}}',
  ],
  ["applyRevised", () => api.applyRevised(), "POST", "/api/composer/apply-revised", "", "{}"],
  [
    "propose",
    () => api.propose("Draft", ""),
    "POST",
    "/api/composer/propose",
    "",
    '{"body":"Draft","notes":"","style":"medium"}',
  ],
  ["copy", () => api.copy(), "POST", "/api/composer/copy", "", "{}"],
  ["load", () => api.load(), "POST", "/api/composer/load", "", "{}"],
  ["clipboard", () => api.clipboard("hi"), "POST", "/api/composer/clipboard", "", '{"body":"hi"}'],
  ["probe", () => api.probe(), "GET", "/api/composer/probe", "", null],
  ["trim", () => api.trim(1.5, 4), "POST", "/api/composer/trim", "", '{"start":1.5,"end":4}'],
  ["agent", () => api.agent(), "GET", "/api/agent", "", null],
  [
    "chat",
    () => api.chat("Shorter", "chat"),
    "POST",
    "/api/agent/chat",
    "",
    '{"prompt":"Shorter","mode":"chat"}',
  ],
  // Clips, transcripts and speech-to-text
  ["clips", () => api.clips(), "GET", "/api/clips", "", null],
  [
    "selectClip",
    () => api.selectClip("var/a b.mp4"),
    "POST",
    "/api/clips/select",
    "",
    '{"path":"var/a b.mp4"}',
  ],
  ["syncClips", () => api.syncClips(), "POST", "/api/clips/sync", "", "{}"],
  ["tape", () => api.tape(), "GET", "/api/tape", "", null],
  ["transcribe", () => api.transcribe(), "POST", "/api/tape/transcribe", "", '{"force":true}'],
  ["tapeJob", () => api.tapeJob(), "GET", "/api/tape/job", "", null],
  ["cleanTape", () => api.cleanTape(), "POST", "/api/tape/clean", "", "{}"],
  [
    "labelSpeaker",
    () => api.labelSpeaker("Speaker 1", "Ann"),
    "POST",
    "/api/tape/label",
    "",
    '{"from":"Speaker 1","to":"Ann"}',
  ],
  ["identifySpeakers", () => api.identifySpeakers(), "POST", "/api/tape/speakers", "", "{}"],
  ["diarize", () => api.diarize(), "POST", "/api/tape/diarize", "", "{}"],
  ["repairTape", () => api.repairTape(), "POST", "/api/tape/repair", "", "{}"],
  ["stt", () => api.stt(), "GET", "/api/stt", "", null],
  ["setStt", () => api.setStt("base"), "POST", "/api/stt", "", '{"level":"base"}'],
  // Monitors, ops and sessions
  ["monitors", () => api.monitors(), "GET", "/api/monitors", "", null],
  ["monitor", () => api.monitor("m1", "tick"), "POST", "/api/monitors/m1", "", '{"action":"tick"}'],
  ["ops", () => api.ops(), "GET", "/api/ops", "", null],
  ["opsLogs", () => api.opsLogs(180), "GET", "/api/ops/logs", "n=180", null],
  ["opsShell", () => api.opsShell("disk-var"), "POST", "/api/ops/shell", "", '{"id":"disk-var"}'],
  ["sessions", () => api.sessions(), "GET", "/api/sessions", "", null],
  [
    "revokeSession",
    () => api.revokeSession("s2"),
    "POST",
    "/api/sessions/revoke",
    "",
    '{"id":"s2"}',
  ],
  [
    "revokeOtherSessions",
    () => api.revokeOtherSessions(),
    "POST",
    "/api/sessions/revoke-others",
    "",
    "{}",
  ],
];

describe("operations", () => {
  it("the table holds 66 operations, each with one row here", () => {
    expect(Object.keys(api)).toHaveLength(66);
    const rows = [...OPERATIONS.map((row) => row[0]), "uploadClip", "downloadUrl"];
    expect(rows.sort()).toEqual(Object.keys(api).sort());
  });

  it.each(OPERATIONS)("%s", async (_key, call, method, path, query, body) => {
    await call();
    expect(sent).toHaveLength(1);
    const [sentPath, sentQuery = ""] = sent[0].path.split("?");
    expect([sent[0].init.method, sentPath, sentQuery, sent[0].init.body ?? null]).toEqual([
      method,
      path,
      query,
      body,
    ]);
    expect(sent[0].init.headers).toEqual({ "content-type": "application/json" });
    expect(sent[0].init.credentials).toBe("include");
  });

  // A sign-in portal or another server answering in the host's place: what
  // came back is not the operation's answer, whatever its status and body.
  const redirected =
    (body: string, status = 200) =>
    () =>
      Object.defineProperty(new Response(body, { status }), "redirected", { value: true });
  it.each([
    ...OPERATIONS.map(([key, call]) => [key, call] as const),
    ["uploadClip", () => api.uploadClip(new File(["x"], "a.mp4"))] as const,
  ])("%s fails on an answer that came through a redirect", async (_key, call) => {
    for (const make of [redirected("<!doctype html><p>Sign in</p>"), redirected("{}")]) {
      answer = make;
      await expect(call()).rejects.toThrow(
        "The host answered with a redirect to another page, not with the desk's answer.",
      );
    }
    answer = redirected('{"error":"gone"}', 404);
    await expect(call()).rejects.toThrow(/redirect/);
  });

  // A portal or a proxy that answers with its own page as a success: the
  // request never reached the host, so the operation has not been done.
  const page =
    (status: number, type: string, body = "<!doctype html><p>Sign in</p>") =>
    () =>
      new Response(body, { status, headers: { "content-type": type } });
  it.each([
    ...OPERATIONS.map(([key, call]) => [key, call] as const),
    ["uploadClip", () => api.uploadClip(new File(["x"], "a.mp4"))] as const,
  ])("%s fails on a web page answered as a success", async (_key, call) => {
    for (const make of [
      page(200, "text/html"),
      page(200, "Text/HTML; charset=utf-8"),
      page(201, " text/html ;charset=iso-8859-1"),
      page(200, "text/html", " "),
    ]) {
      answer = make;
      await expect(call()).rejects.toThrow(
        "The host answered with a web page, not with the desk's answer.",
      );
    }
  });

  it.each([
    ["plain text", "text/plain", "OK"],
    ["XML", "application/xml", "<ok/>"],
    ["a type that only starts like a web page", "text/html-sandboxed", "<p>hi</p>"],
    ["no type", "", "OK"],
  ])("an action answered with %s still reads as the empty object", async (_name, type, body) => {
    answer = () => {
      const response = new Response(body, { status: 200 });
      if (type === "") response.headers.delete("content-type");
      else response.headers.set("content-type", type);
      return response;
    };
    await expect(api.saveComposer({ body: "Hi." })).resolves.toEqual({});
    await expect(api.copy()).resolves.toEqual({});
  });

  // A web framework labels an empty reply "text/html" by default: the host
  // did the work and said nothing, which is no web page.
  it.each([
    [
      "204 without a body",
      () => new Response(null, { status: 204, headers: { "content-type": "text/html" } }),
    ],
    ["200 with an empty body", page(200, "text/html", "")],
    ["201 with an empty body", page(201, "text/html; charset=utf-8", "")],
  ])(
    "an action answered %s labelled as a web page reads as the empty object",
    async (_name, make) => {
      answer = make;
      await expect(api.saveComposer({ body: "Hi." })).resolves.toEqual({});
      await expect(api.copy()).resolves.toEqual({});
      await expect(api.grammar("Hi.")).resolves.toEqual({});
      await expect(api.uploadClip(new File(["x"], "a.mp4"))).resolves.toEqual({});
    },
  );

  it("a failure answered with a web page keeps its status text", async () => {
    answer = () =>
      new Response("<!doctype html><p>Down</p>", {
        status: 502,
        statusText: "Bad Gateway",
        headers: { "content-type": "text/html" },
      });
    await expect(api.copy()).rejects.toThrow(new Error("Bad Gateway"));
  });

  it.each([
    ["presence()", () => api.presence(), "/api/presence", "{}"],
    ["invitePack()", () => api.invitePack(), "/api/invite", "{}"],
    ["opsLogs()", () => api.opsLogs(), "/api/ops/logs?n=160", undefined],
    ["transcribe(false)", () => api.transcribe(false), "/api/tape/transcribe", '{"force":false}'],
  ])("defaults: %s", async (_name, call, path, body) => {
    await call();
    expect([sent[0].path, sent[0].init.body]).toEqual([path, body]);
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
