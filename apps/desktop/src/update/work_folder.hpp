#pragma once
#include <filesystem>

#include "support/result.hpp"
#include "support/unique_fd.hpp"

namespace talvern {

// The user's own work folder: "talvern-update-<uid>" in TMPDIR when that is
// an absolute path, else in /tmp. The temporary folder is shared by every
// user, so the name carries the user id; each run works in a folder of its
// own inside it.
std::filesystem::path update_work_folder();

// Removes what stands at the path with everything under it, first making the
// user's own read-only folders inside writable. True when nothing is left.
bool clear_tree(std::filesystem::path const& path);

// One run's own folder: made fresh with mkdtemp (mode 0700) inside the
// user's work folder, or directly in the temporary folder when that folder
// is not the user's (another user's, or a link that cannot go). Held until
// the record goes away, so that no other run clears it meanwhile.
struct RunFolder {
    std::filesystem::path path;
    UniqueFd hold;
};

// Clears what earlier runs left, as far as it can be cleared and leaving
// alone what a run still holds, then makes a fresh folder for this run.
// Fails with the system's text when no folder can be made.
Result<RunFolder> fresh_run_folder();

}  // namespace talvern
