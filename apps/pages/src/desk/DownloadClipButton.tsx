import { api } from "../api";

interface Props {
  mediaPath?: string;
}

// Downloads the whole media file of the attached clip under the name the host
// gives. The marks are not sent, and the tab learns nothing of the outcome.
export function DownloadClipButton({ mediaPath }: Props) {
  const download = () => {
    if (!mediaPath) return;
    const link = document.createElement("a");
    link.href = api.downloadUrl(mediaPath);
    link.download = "";
    link.rel = "noopener";
    document.body.appendChild(link);
    link.click();
    link.remove();
  };
  return (
    <button type="button" className="btn" disabled={!mediaPath} onClick={download}>
      Download New Clip
    </button>
  );
}
