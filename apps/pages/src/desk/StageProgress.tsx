import { ProgressTrack } from "../widgets/ProgressTrack";
import { downloadRunning, fetchingSelected, gettingText } from "./sttLevels";
import type { Stt } from "../api";
import type { TapeStatus } from "./types";

interface Props {
  stt: Stt | undefined;
  status: TapeStatus;
  stage: string | null;
  pct: number | null;
}

function stageLabel(stage: string | null): string {
  if (stage === "audio") return "Extracting audio";
  if (stage === "clean") return "Cleaning tape";
  return "Transcribing";
}

// The stage's bar: a model download first, else the transcription's step.
export function StageProgress({ stt, status, stage, pct }: Props) {
  const fetching = downloadRunning(stt);
  const fetchPct = stt?.download?.pct;
  const label = fetching ? gettingText(stt) : stageLabel(stage);
  const shown =
    fetching && typeof fetchPct === "number"
      ? fetchPct
      : status === "running"
        ? (pct ?? undefined)
        : undefined;
  const running = status === "running" || stage === "clean" || fetchingSelected(stt);
  return <ProgressTrack label={label} pct={shown} running={running} />;
}
