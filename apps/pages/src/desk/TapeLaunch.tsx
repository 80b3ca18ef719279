import { PaperIcon } from "./PaperIcon";
import { SttPicker } from "./SttPicker";
import { downloadRunning, gettingText } from "./sttLevels";
import type { Stt } from "../api";
import type { Latest } from "../hooks/useLatest";
import type { TapeStatus } from "./types";

interface Props {
  stt: Stt | undefined;
  setStt: (stt: Stt) => void;
  sttLatest: Latest;
  busy: string | null;
  status: TapeStatus;
  message: string | null;
  disabled: boolean;
  onTranscribe: () => void;
}

// The transcription launch row: button, picker, download note and error, message.
export function TapeLaunch({
  stt,
  setStt,
  sttLatest,
  busy,
  status,
  message,
  disabled,
  onTranscribe,
}: Props) {
  const download = stt?.download;
  return (
    <div className="tx-launch">
      <button
        type="button"
        className={status === "running" ? "paper-btn on" : "paper-btn"}
        title="Transcribe"
        aria-label="Transcribe"
        disabled={disabled}
        onClick={onTranscribe}
      >
        <PaperIcon />
      </button>
      <SttPicker stt={stt} disabled={busy !== null} setStt={setStt} latest={sttLatest} />
      {downloadRunning(stt) && (
        <span className="faint">
          {gettingText(stt)}
          {typeof download?.pct === "number" ? ` ${download.pct}%` : ""}
        </span>
      )}
      {download?.status === "error" && <span className="faint">{download.error}</span>}
      {message && <span className="faint">{message}</span>}
    </div>
  );
}
