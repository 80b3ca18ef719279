#pragma once
#include <filesystem>

#include "support/result.hpp"

namespace talvern {

// The user's own work folder: "talvern-update-<uid>" in TMPDIR when that is
// an absolute path, else in /tmp. The temporary folder is shared by every
// user, so the name carries the user id.
std::filesystem::path update_work_folder();

// Removes what stands at the path with everything under it, first making the
// user's own read-only folders inside writable. Fails naming an entry that
// still stands.
Result<void> clear_tree(std::filesystem::path const& path);

// Clears an earlier run's work folder and makes it anew: afterwards a real
// folder, empty, owned by the user, mode 0700. A folder of another user or a
// link that cannot be removed fails with the system's permission text.
Result<void> fresh_work_folder(std::filesystem::path const& folder);

}  // namespace talvern
