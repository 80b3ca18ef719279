import {
  memo,
  useEffect,
  useEffectEvent,
  useImperativeHandle,
  useRef,
  useState,
  type Ref,
} from "react";
import { flushSync } from "react-dom";
import { api, mediaUrl } from "../api";
import { formatClock } from "./formatClock";
import { firstSet, marksFrom } from "./marks";

export interface TrimPlayerHandle {
  seek: (seconds: number) => void;
}

interface Props {
  mediaPath?: string;
  onTime: (seconds: number) => void;
  onRange: (start: number, end: number) => void;
  ref?: Ref<TrimPlayerHandle>;
}

function TrimPlayerView({ mediaPath, onTime, onRange, ref }: Props) {
  const video = useRef<HTMLVideoElement>(null);
  const [duration, setDuration] = useState<number | null>(null);
  const [start, setStart] = useState(0);
  const [end, setEnd] = useState(0);
  const [head, setHead] = useState(0);
  const reportRange = useEffectEvent(onRange);

  useImperativeHandle(ref, () => ({
    seek: (seconds) => {
      if (video.current) video.current.currentTime = seconds;
    },
  }));

  // A new clip: marks and play head back to 0, and the probe races the
  // video's own metadata for the duration.
  const [shownPath, setShownPath] = useState(mediaPath);
  if (mediaPath !== shownPath) {
    setShownPath(mediaPath);
    setHead(0);
    setStart(0);
    setEnd(0);
    setDuration(null);
  }
  useEffect(() => {
    // A probe answer for a clip no longer shown is dropped.
    let live = true;
    reportRange(0, 0);
    api.probe().then(
      (answer) => {
        const seconds = answer?.duration;
        if (!live || typeof seconds !== "number" || Number.isNaN(seconds)) return;
        setDuration(seconds);
        setEnd(seconds);
        reportRange(0, seconds);
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, [mediaPath]);

  if (!mediaPath) return <p className="faint">No clip attached.</p>;

  const setMarks = (a: number, b: number) => {
    const marks = marksFrom(a, b);
    setStart(marks.start);
    setEnd(marks.end);
    onRange(marks.start, marks.end);
  };
  const at = () => video.current?.currentTime ?? 0;

  return (
    <>
      <video
        ref={video}
        className="trim-video"
        controls
        preload="metadata"
        src={mediaUrl(mediaPath)}
        onLoadedMetadata={(event) => {
          const seconds = event.currentTarget.duration;
          if (!Number.isFinite(seconds)) return;
          setDuration(seconds);
          setEnd(seconds);
          onRange(start, seconds);
        }}
        onTimeUpdate={(event) => {
          const seconds = event.currentTarget.currentTime;
          // Drawn within the event, so the highlighted word moves in the
          // frame that shows the new time.
          flushSync(() => {
            setHead(seconds);
            onTime(seconds);
          });
        }}
      />
      <div className="trim-bar marks">
        <div className="mark-col">
          <button
            type="button"
            className="btn"
            onClick={() => setMarks(at(), firstSet(end, duration))}
          >
            Set start
          </button>
          <span className="mark-time">{formatClock(start)}</span>
        </div>
        <span className="faint now-read">{formatClock(head)}</span>
        <div className="mark-col">
          <button
            type="button"
            className="btn"
            onClick={() => setMarks(start, firstSet(at(), duration))}
          >
            Set end
          </button>
          <span className="mark-time">{formatClock(end)}</span>
        </div>
      </div>
    </>
  );
}

// Memoised: the Desk tab redraws on every play-head step, the player need not.
export const TrimPlayer = memo(TrimPlayerView);
