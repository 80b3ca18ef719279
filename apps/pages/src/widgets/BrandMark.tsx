/** The wordmark: the app icon and the word TALVERN. */
export function BrandMark() {
  return (
    <div className="mark">
      <img src="/brand/app-icon.png" alt="TALVERN" />
      TALVERN
    </div>
  );
}
