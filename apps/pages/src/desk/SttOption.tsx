import { memo } from "react";
import { optionText } from "./sttLevels";
import type { SttLevel } from "../api";

function SttOptionView({ level }: { level: SttLevel }) {
  return <option value={level.id}>{optionText(level)}</option>;
}

// An option draws again only when its level is another object.
export const SttOption = memo(SttOptionView);
