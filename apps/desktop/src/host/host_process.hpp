#pragma once
// Stand-in until branch host lands.
#include <fcntl.h>

#include <optional>

#include "host/host_probe.hpp"
#include "support/files.hpp"
#include "support/os_error.hpp"
#include "support/process.hpp"

namespace talvern {
inline Result<void> spawn_host() {
    auto root = product_root();
    if (!is_studio_disk()) return fail("this Mac is glass only");
    if (auto m = make_folders(root / "var/logs"); !m) return m.error();
    int fd = ::open((root / "var/logs/host.log").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return fail(last_os_error().text);
    Run run{.program = "node", .args = {(root / "src/host/server.mjs").string()}, .cwd = root,
            .env = {{{"TALVERN_GLASS", "desktop"}}}, .stdio = {Stdio::In::null_device, fd, fd}};
    auto r = spawn_detached(run);
    ::close(fd);
    return r;
}
inline std::optional<std::uint32_t> listener_pid() { return std::nullopt; }
}  // namespace talvern
