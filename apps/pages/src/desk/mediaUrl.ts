// The media address of a clip on the host; the video element loads it with
// the page's credentials.
export function mediaUrl(mediaPath: string): string {
  return `/api/media?src=${encodeURIComponent(mediaPath)}`;
}
