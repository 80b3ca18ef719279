import { useEffect, useState } from "react";

export const SKIP_AFTER_MS = 600;
export const DONE_AFTER_MS = 2800;
export const TAGLINE = "Desk glass for the newsroom";

interface Props {
  onDone: () => void;
}

/**
 * The intro overlay: brand video over its still, the wordmark and tagline.
 * A click ends it once skipping is allowed; left alone it ends by itself.
 * Both timers start again whenever a new `onDone` arrives.
 */
export function IntroSplash({ onDone }: Props) {
  const [canSkip, setCanSkip] = useState(false);

  useEffect(() => {
    const skip = setTimeout(() => setCanSkip(true), SKIP_AFTER_MS);
    const done = setTimeout(onDone, DONE_AFTER_MS);
    return () => {
      clearTimeout(skip);
      clearTimeout(done);
    };
  }, [onDone]);

  return (
    <div className="splash" onClick={() => canSkip && onDone()}>
      <video className="splash-vid" src="/brand/splash.mp4" muted autoPlay playsInline />
      <div className="splash-still" />
      <div className="splash-veil" />
      <div className="splash-mark">
        <b>TALVERN</b>
        <div>{TAGLINE}</div>
      </div>
      {canSkip && (
        <button type="button" className="splash-skip" onClick={onDone}>
          Continue
        </button>
      )}
    </div>
  );
}
