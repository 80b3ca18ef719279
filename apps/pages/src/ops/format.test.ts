import { describe, expect, it } from "vitest";
import { consoleText, formatBytes, formatUptime, logLine, logText } from "./format";

describe("formatBytes", () => {
  it.each([
    [0, "0"],
    [undefined, "0"],
    [1, "1 B"],
    [1023, "1023 B"],
    [1024, "1 KB"],
    [1536, "2 KB"],
    [1048575, "1024 KB"],
    [1048576, "1.0 MB"],
    [5368709120, "5120.0 MB"],
  ])("%s bytes read %s", (n, text) => {
    expect(formatBytes(n)).toBe(text);
  });
});

describe("formatUptime", () => {
  it.each([
    [0, "0s"],
    [59, "59s"],
    [60, "1m 0s"],
    [3599, "59m 59s"],
    [3600, "1h 0m"],
    [3661, "1h 1m"],
    [90000, "25h 0m"],
  ])("%s seconds read %s", (s, text) => {
    expect(formatUptime(s)).toBe(text);
  });
});

describe("log lines", () => {
  const t = "2026-12-15T19:25:01.123Z";
  it.each([
    [{ t, level: "info", msg: "listening" }, "19:25:01 info  listening"],
    [{ t, level: "warn", msg: "slow" }, "19:25:01 warn  slow"],
    [{ t, level: "error", msg: "boom" }, "19:25:01 error boom"],
    [{ t, level: "verbose", msg: "x" }, "19:25:01 verbose x"],
    [{ t, level: "", msg: "x" }, "19:25:01 info  x"],
    [{ t, msg: "x" }, "19:25:01 info  x"],
    [{ level: "info", msg: "no time" }, " info  no time"],
  ])("%j", (entry, line) => {
    expect(logLine(entry)).toBe(line);
  });

  it("joins lines in order, or waits", () => {
    expect(logText([])).toBe("waiting for events");
    expect(
      logText([
        { t, msg: "a" },
        { t, msg: "b" },
      ]),
    ).toBe("19:25:01 info  a\n19:25:01 info  b");
  });
});

describe("consoleText", () => {
  it.each([
    [{ stdout: "", stderr: "" }, "(empty)"],
    [{}, "(empty)"],
    [{ stdout: "  \n" }, "(empty)"],
    [{ stderr: "  denied\n" }, "denied"],
    [{ stdout: "v20\n", stderr: "warn\n" }, "v20\n\nwarn"],
    [{ stdout: " a ", stderr: "b" }, "a \nb"],
  ])("%j", (out, text) => {
    expect(consoleText(out)).toBe(text);
  });
});
