import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { ProgressTrack } from "./ProgressTrack";

function fill(container: HTMLElement) {
  return container.querySelector(".track-bar > *") as HTMLElement;
}

describe("ProgressTrack", () => {
  it.each([
    [150, "Saving 100%", "100%"],
    [33.5, "Saving 34%", "33.5%"],
    [-4, "Saving 0%", "0%"],
    [12.5, "Saving 13%", "12.5%"],
  ])("with pct %s reads %j and fills %s", (pct, label, width) => {
    const { container } = render(<ProgressTrack label="Saving" pct={pct} running />);
    expect(screen.getByRole("status")).toHaveClass("track");
    expect(container.querySelector(".track-label")).toHaveTextContent(new RegExp(`^${label}$`));
    expect(fill(container).style.width).toBe(width);
    expect(fill(container)).not.toHaveClass("indet");
  });

  it.each([undefined, null, Number.NaN, Number.POSITIVE_INFINITY])(
    "with pct %s shows the label alone and a moving fill",
    (pct) => {
      const { container } = render(<ProgressTrack label="Working" pct={pct} running />);
      expect(container.querySelector(".track-label")).toHaveTextContent(/^Working$/);
      expect(fill(container)).toHaveClass("indet");
      expect(fill(container).style.width).toBe("");
    },
  );

  it("shows nothing when not running, whatever pct says", () => {
    const { container } = render(<ProgressTrack label="Saving" pct={50} running={false} />);
    expect(container).toBeEmptyDOMElement();
  });
});
