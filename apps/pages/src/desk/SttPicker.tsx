import { memo, useMemo } from "react";
import { api } from "../api";
import { SttOption } from "./SttOption";
import { levelOf, levelsOf } from "./sttLevels";
import type { Stt } from "../api";
import type { Latest } from "../hooks/useLatest";

interface Props {
  stt: Stt | undefined;
  disabled: boolean;
  setStt: (stt: Stt) => void;
  /** The order of the requests that replace `stt` (the poll's too). */
  latest: Latest;
}

function SttPickerView({ stt, disabled, setStt, latest }: Props) {
  // Levels kept as the same objects (the poll keeps them) draw no option again.
  const levels = levelsOf(stt);
  const options = useMemo(
    () => levels.map((level) => <SttOption key={level.id} level={level} />),
    [levels],
  );
  return (
    <label className="stt-pick">
      <span className="faint">STT</span>
      <select
        value={levelOf(stt)}
        disabled={disabled}
        onChange={(event) => {
          // A failed change is passed over: the list shows the level of `stt` again.
          const current = latest.ask();
          api.setStt(event.currentTarget.value).then(
            (answer: Stt) => current() && setStt(answer),
            () => {},
          );
        }}
      >
        {options}
      </select>
    </label>
  );
}

export const SttPicker = memo(SttPickerView);
