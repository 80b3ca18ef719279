import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { Stt } from "../api";
import type { TapeStatus } from "./types";
import { StageProgress } from "./StageProgress";

const GET_SMALL: Stt = { level: "small", download: { status: "running", level: "small", pct: 30 } };
const GET_OTHER: Stt = { level: "base", download: { status: "running", level: "small" } };

describe("StageProgress", () => {
  it.each<[string, Stt | undefined, TapeStatus, string | null, number | null, string | null]>([
    ["audio", undefined, "running", "audio", 12, "Extracting audio 12%"],
    ["clean, run over", undefined, "ready", "clean", 50, "Cleaning tape"],
    ["any other stage", undefined, "running", "whisper", null, "Transcribing"],
    ["no stage", undefined, "running", null, 7.6, "Transcribing 8%"],
    ["idle", undefined, "idle", "audio", 40, null],
    ["the selected level's model", GET_SMALL, "idle", null, null, "Getting Better 30%"],
    ["another level's model, idle", GET_OTHER, "idle", null, null, null],
    ["another level's model, running", GET_OTHER, "running", "audio", 20, "Getting Better 20%"],
  ])("%s", (_name, stt, status, stage, pct, shown) => {
    render(<StageProgress stt={stt} status={status} stage={stage} pct={pct} />);
    if (shown === null) expect(screen.queryByRole("status")).toBeNull();
    else expect(screen.getByRole("status")).toHaveTextContent(shown);
  });
});
