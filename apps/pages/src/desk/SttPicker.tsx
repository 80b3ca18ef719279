import { api } from "../api";
import { levelOf, levelsOf, optionText } from "./sttLevels";
import type { Stt } from "../api";

interface Props {
  stt: Stt | undefined;
  disabled: boolean;
  setStt: (stt: Stt) => void;
}

export function SttPicker({ stt, disabled, setStt }: Props) {
  return (
    <label className="stt-pick">
      <span className="faint">STT</span>
      <select
        value={levelOf(stt)}
        disabled={disabled}
        onChange={(event) => {
          // A failed change is passed over: the list shows the level of `stt` again.
          api.setStt(event.currentTarget.value).then(
            (answer: Stt) => setStt(answer),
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
