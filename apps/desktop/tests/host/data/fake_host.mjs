// Plays the host for the tests: records how it was started, writes to both
// standard streams, and listens on 127.0.0.1:7461.
// FAKE_HOST_RECORD: where to write the record (JSON, written atomically).
// FAKE_HOST_MODE: words among "ignore-term" (SIGTERM does nothing) and
// "exit" (leaves right after the record, without listening).
import fs from "node:fs";
import net from "node:net";

const modes = (process.env.FAKE_HOST_MODE ?? "").split(/\s+/);
const link = (fd) => {
  try {
    return fs.readlinkSync(`/proc/self/fd/${fd}`);
  } catch {
    return null;
  }
};

process.stdout.write("out 1\n");
process.stderr.write("err 1\n");
process.stdout.write("out 2\n");
process.stderr.write("err 2\n");

function record(extra) {
  const target = process.env.FAKE_HOST_RECORD;
  if (!target) return;
  const fds = fs.readdirSync("/proc/self/fd").map(Number);
  const body = {
    argv: process.argv.slice(1),
    cwd: process.cwd(),
    glass: process.env.TALVERN_GLASS ?? null,
    pid: process.pid,
    ppid: process.ppid,
    pgid: Number(fs.readFileSync("/proc/self/stat", "utf8").split(") ")[1].split(" ")[2]),
    sid: Number(fs.readFileSync("/proc/self/stat", "utf8").split(") ")[1].split(" ")[3]),
    stdin: link(0),
    stdout: link(1),
    stderr: link(2),
    fds: fds.filter((fd) => fd > 2).map((fd) => ({ fd, target: link(fd) })),
    ...extra,
  };
  fs.writeFileSync(`${target}.tmp`, JSON.stringify(body));
  fs.renameSync(`${target}.tmp`, target);
}

if (modes.includes("ignore-term")) process.on("SIGTERM", () => {});
if (modes.includes("exit")) {
  record({ listening: false });
  process.exit(0);
}
const server = net.createServer((socket) => socket.destroy());
server.on("error", (e) => {
  record({ listening: false, error: String(e) });
  process.exit(1);
});
server.listen(7461, "127.0.0.1", () => record({ listening: true }));
