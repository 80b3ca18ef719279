import { api } from "../api";
import { levelOf, levelsOf, optionText } from "./sttLevels";
import type { Stt } from "../api";
import type { Latest } from "../hooks/useLatest";

interface Props {
  stt: Stt | undefined;
  disabled: boolean;
  setStt: (stt: Stt) => void;
  /** The order of the requests that replace `stt` (the poll's too). */
  latest: Latest;
}

export function SttPicker({ stt, disabled, setStt, latest }: Props) {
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
        {levelsOf(stt).map((level) => (
          <option key={level.id} value={level.id}>
            {optionText(level)}
          </option>
        ))}
      </select>
    </label>
  );
}
