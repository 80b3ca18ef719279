export type Step = "clip" | "draft" | "send";

interface Props {
  step: Step;
  tape: boolean;
  draft: boolean;
}

export function StepsStrip({ step, tape, draft }: Props) {
  const words: [string, boolean][] = [
    ["Clip", step === "clip"],
    ["Tape", tape],
    ["Draft", step === "draft" || draft],
    ["Send", step === "send"],
  ];
  return (
    <div className="steps">
      {words.map(([word, on]) => (
        <span key={word} className={on ? "on" : undefined}>
          {word}
        </span>
      ))}
    </div>
  );
}
