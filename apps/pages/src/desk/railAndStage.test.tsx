import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { api, type Bootstrap, type Clip } from "../api";
import { draftQueue } from "../drafts/draftQueue";
import { clipMeta } from "./ClipButton";
import { ClipRail } from "./ClipRail";
import { DeskView } from "./DeskView";
import { DownloadClipButton } from "./DownloadClipButton";
import { StepsStrip, type Step } from "./StepsStrip";
import { useLatest } from "../hooks/useLatest";
import { createClipGate } from "../client/clipGate";

const testGate = createClipGate();

vi.mock("../api", async (original) => ({
  ...(await original<typeof import("../api")>()),
  api: {
    clips: vi.fn(),
    stt: vi.fn(),
    tapeJob: vi.fn(),
    tape: vi.fn(),
    probe: vi.fn(),
    transcribe: vi.fn(),
    cleanTape: vi.fn(),
    syncClips: vi.fn(),
    uploadClip: vi.fn(),
    clipboard: vi.fn(),
    downloadUrl: (path: string) => `/api/clips/download?src=${encodeURIComponent(path)}`,
  },
  mediaUrl: (path: string) => `/api/media?src=${encodeURIComponent(path)}`,
}));
const mocked = vi.mocked(api);

const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

beforeEach(() => {
  vi.useFakeTimers();
  Element.prototype.scrollIntoView = vi.fn();
  globalThis.IntersectionObserver = class {
    observe() {}
    disconnect() {}
  } as unknown as typeof IntersectionObserver;
  for (const fn of Object.values(mocked))
    if (vi.isMockFunction(fn)) (fn as ReturnType<typeof vi.fn>).mockReset().mockResolvedValue({});
  mocked.tapeJob.mockResolvedValue({ status: "idle" });
  mocked.tape.mockResolvedValue({});
});
afterEach(() => vi.useRealTimers());

describe("a clip entry's second line", () => {
  it.each<[string, Partial<Clip>, string]>([
    ["a dvr clip with a date", { kind: "dvr", date: "2026-12-14" }, "dvr"],
    ["an upload with a date", { kind: "upload", date: "2026-12-14" }, "upload"],
    ["another kind with a date", { kind: "cut", date: "2026-12-14" }, "2026-12-14"],
    ["another kind without a date", { kind: "grabien" }, "cut"],
    ["another kind with an empty date", { kind: "grabien", date: "" }, "cut"],
    ["no kind", {}, "cut"],
    ["a tape", { kind: "dvr", has_tape: true }, "dvr · tape"],
    ["a draft", { kind: "dvr", has_draft: true }, "dvr · draft"],
    ["a tape and a draft", { date: "d1", has_tape: true, has_draft: true }, "d1 · tape · draft"],
    ["flags false", { kind: "upload", has_tape: false, has_draft: false }, "upload"],
  ])("%s reads %j", (_name, fields, text) => {
    expect(clipMeta({ path: "a.mp4", ...fields })).toBe(text);
  });
});

interface RailProps {
  busy: string | null;
  clips?: Clip[];
  setClips?: (clips: Clip[]) => void;
  attach?: (body: string, at: unknown) => void;
}
function Rail({ busy, clips = [], setClips = () => {}, attach = () => {} }: RailProps) {
  const clipsLatest = useLatest();
  return (
    <ClipRail
      open
      onToggle={() => {}}
      clips={clips}
      busy={busy}
      onSelect={() => {}}
      clipsLatest={clipsLatest}
      setClips={setClips}
      mark={() => ({ draft: 0, fills: 0, text: "", sent: 0, saving: false, hand: 0 })}
      attach={attach}
      run={async (_label, action) => void (await action())}
    />
  );
}

describe("the rail's tools", () => {
  it.each<[string | null, string, string, boolean]>([
    [null, "Sync", "Upload", false],
    ["sync", "…", "Upload", true],
    ["upload", "Sync", "…", true],
    ["grammar", "Sync", "Upload", true],
  ])("while %s runs read %j and %j, disabled %s", (busy, sync, upload, disabled) => {
    const { container } = render(<Rail busy={busy} />);
    const tools = [...container.querySelectorAll(".rail-tools button")] as HTMLButtonElement[];
    expect(tools.map((b) => [b.textContent, b.disabled])).toEqual([
      [sync, disabled],
      [upload, disabled],
    ]);
  });

  it.each<[string, object, Clip[], string]>([
    ["answers without clips or composer", {}, [], ""],
    [
      "answers with both",
      { clips: [{ path: "b.mp4" }], composer: { body: "B's draft" } },
      [{ path: "b.mp4" }],
      "B's draft",
    ],
  ])(
    "take what Sync and Upload %s give: the list, and the upload's draft",
    async (_n, answer, list, body) => {
      mocked.syncClips.mockResolvedValue(answer);
      mocked.uploadClip.mockResolvedValue(answer);
      const setClips = vi.fn();
      const attach = vi.fn();
      const { container } = render(<Rail busy={null} setClips={setClips} attach={attach} />);
      fireEvent.click(screen.getByRole("button", { name: "Sync" }));
      await advance(0);
      expect(setClips).toHaveBeenLastCalledWith(list);
      const picker = container.querySelector("input[type=file]") as HTMLInputElement;
      fireEvent.change(picker, { target: { files: [new File(["x"], "b.mp4")] } });
      await advance(0);
      expect(mocked.uploadClip).toHaveBeenCalledTimes(1);
      expect(setClips).toHaveBeenCalledTimes(2);
      expect(setClips).toHaveBeenLastCalledWith(list);
      expect(attach).toHaveBeenCalledWith(body, expect.anything());
    },
  );

  it("say there are no clips only when the list is empty", () => {
    const view = render(<Rail busy={null} />);
    expect(screen.getByText("No clips yet")).toBeInTheDocument();
    view.rerender(<Rail busy={null} clips={[{ path: "a.mp4", label: "A" }]} />);
    expect(screen.queryByText("No clips yet")).toBeNull();
  });
});

describe("Download New Clip", () => {
  it("is disabled without a clip and clicks nothing", () => {
    const click = vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(() => {});
    render(<DownloadClipButton />);
    const button = screen.getByRole("button", { name: "Download New Clip" });
    expect(button).toBeDisabled();
    fireEvent.click(button);
    expect(click).not.toHaveBeenCalled();
    click.mockRestore();
  });

  it("follows a link to the whole media file, saved under the host's name, and leaves none behind", () => {
    const links: HTMLAnchorElement[] = [];
    const click = vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (
      this: HTMLAnchorElement,
    ) {
      links.push(this);
      expect(document.body.contains(this)).toBe(true);
    });
    render(<DownloadClipButton mediaPath="var/dvr/a b.mp4" />);
    fireEvent.click(screen.getByRole("button", { name: "Download New Clip" }));
    expect(links).toHaveLength(1);
    const [link] = links;
    expect([link.getAttribute("href"), link.getAttribute("download"), link.rel]).toEqual([
      "/api/clips/download?src=var%2Fdvr%2Fa%20b.mp4",
      "",
      "noopener",
    ]);
    expect(document.body.contains(link)).toBe(false);
    click.mockRestore();
  });
});

const boot = (extra: Partial<Bootstrap> = {}): Bootstrap =>
  ({
    user: { id: "u1" },
    users: [],
    gates: { propose: "open" },
    connections: [],
    composer: { body: "", media_path: "a.mp4", transcript_path: "", transcript_id: "" },
    clips: [],
    ...extra,
  }) as Bootstrap;

function desk(b: Bootstrap, grokGate = "open") {
  const saver = {
    ...draftQueue({ send: async () => {}, report: () => {}, show: () => {}, gate: testGate }),
    body: "",
    save: async () => {},
    error: null,
    shut: null,
    hands: 0,
    gate: testGate,
  };
  return render(
    <DeskView
      boot={b}
      saver={saver}
      busy={null}
      grokGate={grokGate}
      onSelect={() => {}}
      run={vi.fn(async () => {})}
    />,
  );
}
const transcribe = () => screen.getByRole("button", { name: "Transcribe" }) as HTMLButtonElement;

describe("the Transcribe button", () => {
  it.each<[string, Partial<Bootstrap>, boolean]>([
    ["a clip attached, nobody transcribing", {}, false],
    [
      "another member's job running",
      {
        presence: {
          people: [],
          composer_lock: null,
          tape_job: { status: "running", user_id: "u2" },
        },
      },
      true,
    ],
    [
      "the member's own job running",
      {
        presence: {
          people: [],
          composer_lock: null,
          tape_job: { status: "running", user_id: "u1" },
        },
      },
      false,
    ],
    [
      "a job running with no member named",
      { presence: { people: [], composer_lock: null, tape_job: { status: "running" } } },
      false,
    ],
    [
      "another member's job that ended",
      {
        presence: { people: [], composer_lock: null, tape_job: { status: "ready", user_id: "u2" } },
      },
      false,
    ],
    [
      "no clip attached",
      { composer: { body: "", media_path: "", transcript_path: "", transcript_id: "" } },
      true,
    ],
  ])("with %s: disabled %s", async (_name, extra, disabled) => {
    desk(boot(extra));
    await advance(0);
    expect(transcribe().disabled).toBe(disabled);
  });

  it("is disabled while a run transcribes and again once it is ready", async () => {
    let started!: (answer: { status: string }) => void;
    mocked.transcribe.mockImplementation(() => new Promise((done) => (started = done)));
    desk(boot());
    await advance(0);
    fireEvent.click(transcribe());
    expect(transcribe()).toBeDisabled();
    mocked.tape.mockResolvedValue({ cues: [{ id: "c", t: 0, text: "Hi." }] });
    await act(async () => started({ status: "ready" }));
    await advance(0);
    expect(transcribe()).toBeEnabled();
  });
});

describe("the run's cleaning", () => {
  it.each<[string, string, string, boolean]>([
    ["a level other than base, the gate open", "small", "open", true],
    ["base, the gate open", "base", "open", false],
    ["a level other than base, the gate shut", "small", "needs xAI connection", false],
  ])("with %s: cleaned %s", async (_name, level, gate, cleaned) => {
    mocked.transcribe.mockResolvedValue({ status: "ready" });
    mocked.tape.mockResolvedValue({ cues: [{ id: "c", t: 0, text: "raw words" }] });
    mocked.cleanTape.mockResolvedValue({ cues: [{ id: "c", t: 0, text: "clean words" }] });
    mocked.stt.mockResolvedValue({ level });
    desk(boot({ stt: { level } }), gate);
    await advance(0);
    fireEvent.click(transcribe());
    await advance(0);
    expect(mocked.cleanTape).toHaveBeenCalledTimes(cleaned ? 1 : 0);
    expect(document.querySelector(".tx-doc")?.textContent).toContain(
      cleaned ? "clean words" : "raw words",
    );
  });
});

describe("the steps strip", () => {
  it.each<[string, Step, boolean, boolean, string[]]>([
    ["no clip, no draft", "clip", false, false, ["Clip"]],
    ["no clip, a draft typed", "clip", false, true, ["Clip", "Draft"]],
    ["a clip, a blank draft", "draft", false, false, ["Draft"]],
    ["a clip with its tape, a draft", "send", true, true, ["Tape", "Draft", "Send"]],
    ["a tape, no clip", "clip", true, false, ["Clip", "Tape"]],
  ])("with %s marks %j", (_name, step, tape, draft, on) => {
    const { container } = render(<StepsStrip step={step} tape={tape} draft={draft} />);
    const words = [...container.querySelectorAll(".steps > span")];
    expect(words.map((w) => w.textContent)).toEqual(["Clip", "Tape", "Draft", "Send"]);
    expect(words.filter((w) => w.classList.contains("on")).map((w) => w.textContent)).toEqual(on);
  });
});

describe("the steps strip's Tape", () => {
  it.each<[string, Partial<Bootstrap>, boolean]>([
    ["nothing on file", {}, false],
    ["a tape on file", { tape_on_file: true }, true],
    [
      "a transcript path",
      { composer: { body: "", media_path: "a.mp4", transcript_path: "t.json", transcript_id: "" } },
      true,
    ],
  ])("with %s: marked %s", async (_name, extra, on) => {
    desk(boot(extra));
    await advance(0);
    const tape = [...document.querySelectorAll(".steps > *")].find(
      (el) => el.textContent === "Tape",
    );
    expect(tape?.classList.contains("on")).toBe(on);
  });

  it("is marked once the watch brings cues", async () => {
    mocked.tape.mockResolvedValue({ cues: [{ id: "c", t: 0, text: "Hi." }] });
    desk(boot());
    await advance(0);
    const tape = [...document.querySelectorAll(".steps > *")].find(
      (el) => el.textContent === "Tape",
    );
    expect(tape?.classList.contains("on")).toBe(true);
  });
});

describe("the drafts column", () => {
  it.each<[string, Partial<Bootstrap["composer"]>, string]>([
    ["proposals on file", { proposals: [{ id: "p1", body: "A draft." }] }, "props-open"],
    ["an empty list", { proposals: [] }, "props-shut"],
    ["none", {}, "props-shut"],
  ])("opens at first with %s: %s", async (_name, composer, state) => {
    const { container } = desk(
      boot({
        composer: {
          body: "",
          media_path: "a.mp4",
          transcript_path: "",
          transcript_id: "",
          ...composer,
        },
      }),
    );
    await advance(0);
    expect(container.querySelector(".desk")?.classList.contains(state)).toBe(true);
  });
});
