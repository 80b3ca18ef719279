import { useEffect, useState } from "react";

interface Props {
  name: string;
  /** Absent: the name cannot be changed now; a field already open sends nothing. */
  onSave?: (from: string, to: string) => void;
  /** Hears when an edit opens (true) and when it closes or goes away (false). */
  onEditing?: (on: boolean) => void;
}

// A speaker's name; a double click turns it into a field for a new name.
export function SpeakerName({ name, onSave, onEditing }: Props) {
  const [editing, setEditing] = useState(false);
  const [value, setValue] = useState(name);

  useEffect(() => {
    if (!editing || !onEditing) return;
    onEditing(true);
    return () => onEditing(false);
  }, [editing, onEditing]);

  // The edit value returns to the name whenever the name changes.
  const [seenName, setSeenName] = useState(name);
  if (name !== seenName) {
    setSeenName(name);
    setValue(name);
  }

  const commit = () => {
    const next = value.trim();
    setEditing(false);
    if (onSave && next !== "" && next !== name) onSave(name, next);
    else setValue(name);
  };

  if (!editing) {
    return (
      <button
        type="button"
        className="tx-sp"
        title="Double-click to rename"
        disabled={!onSave}
        onDoubleClick={() => setEditing(true)}
      >
        {name}
      </button>
    );
  }
  return (
    <input
      className="tx-sp-in"
      aria-label="Speaker name"
      autoFocus
      value={value}
      onChange={(event) => setValue(event.currentTarget.value)}
      onBlur={commit}
      onKeyDown={(event) => {
        if (event.key === "Enter") {
          event.preventDefault();
          commit();
        } else if (event.key === "Escape") {
          setValue(name);
          setEditing(false);
        }
      }}
    />
  );
}
