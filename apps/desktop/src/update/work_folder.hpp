#pragma once
#include <filesystem>
#include <string>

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

// A held folder's names in the folder that holds it: `prefix` and six
// letters once made, `making` and the same letters while it is made.
struct FolderNames {
    std::string prefix;
    std::string making;
};

// One run's own folder: made fresh with mkdtemp (mode 0700) inside the
// user's work folder, or directly in the temporary folder when that folder
// is not the user's (another user's, or a link that cannot go). Held until
// the record goes away, so that no other run clears it meanwhile.
struct RunFolder {
    std::filesystem::path path;
    UniqueFd hold;
};

// A fresh folder (mode 0700) under its making name, held, and only then
// renamed to its own; so no run that clears leftovers can take it before its
// run holds it. None and the system's error number when it cannot be made.
struct MadeFolder {
    RunFolder made;
    int error = 0;
};
MadeFolder make_held_folder(std::filesystem::path const& folder, FolderNames const& names);

// Clears the entries of `folder` named by `names` that are the user's and
// that no run holds: a folder of the prefix with everything in it, a
// folder still of its making name only when empty. What cannot go stays.
void clear_leftovers(std::filesystem::path const& folder, FolderNames const& names);

// Clears what earlier runs left, as far as it can be cleared and leaving
// alone what a run still holds, then makes a fresh folder for this run.
// Fails with the system's text when no folder can be made.
Result<RunFolder> fresh_run_folder();

}  // namespace talvern
