import { type PlayHead, usePlayHead } from "./playHead";
import { TranscriptView } from "./TranscriptView";
import type { Cue, TranscriptMode } from "./types";

interface Props {
  head: PlayHead;
  cues: Cue[];
  mode: TranscriptMode;
  onMode: (mode: TranscriptMode) => void;
  onSeek: (seconds: number) => void;
  /** Absent while the clip's line is shut: no name can be changed then. */
  onRename?: (from: string, to: string) => void;
  onEditing?: (on: boolean) => void;
}

// The transcript at the current play head.
export function FollowedTranscript({ head, ...props }: Props) {
  return <TranscriptView now={usePlayHead(head)} {...props} />;
}
