interface Props {
  caption: string;
  value: string;
  onChange: (value: string) => void;
  type?: "text" | "password";
  autoComplete?: string;
  placeholder?: string;
}

/** One labelled input of the sign-in card. */
export function AuthField({
  caption,
  value,
  onChange,
  type = "text",
  autoComplete,
  placeholder,
}: Props) {
  return (
    <label className="field">
      {caption}
      <input
        type={type}
        value={value}
        autoComplete={autoComplete}
        placeholder={placeholder}
        onChange={(e) => onChange(e.target.value)}
      />
    </label>
  );
}
