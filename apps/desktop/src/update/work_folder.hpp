#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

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

// A leftover of an earlier run, held now so that no other run takes it: a
// real folder of the user's in `folder`, reached through no link, whose name
// is a prefix and the six letters that mkdtemp makes, and that no run held.
struct Leftover {
    std::filesystem::path path;
    UniqueFd hold;
};
// The leftover at `path`, held, or none when it is no leftover of `prefix`
// or a run holds it. A user's own files, links and folders of other names
// are never leftovers.
std::optional<Leftover> hold_leftover(std::filesystem::path const& path, std::string_view prefix);
// Each leftover of `prefix` in `folder`, held while `each` looks at it.
void each_leftover(std::filesystem::path const& folder, std::string_view prefix,
                   std::function<void(Leftover const&)> const& each);
// Removes the held leftover with everything in it, through its hold, or only
// when it is empty. True when it is gone.
enum class Clearing { whole, when_empty };
bool clear_leftover(Leftover const& leftover, Clearing how);

// Clears the leftovers of `folder` named by `names`: a folder of the prefix
// with everything in it, a folder still of its making name only when empty.
// What cannot go stays.
void clear_leftovers(std::filesystem::path const& folder, FolderNames const& names);

// The text of an install that found another one changing its install path
// and waited for it in vain.
inline constexpr std::string_view INSTALL_BUSY = "another install is under way";

// Holds the install path for one install at a time: a lock of the user's
// own, in the user's work folder (beside it, in the temporary folder, when
// that is not the user's), since the install path's parent may not be the
// user's. Waits up to `wait` for another install to let go, then fails with
// INSTALL_BUSY; the system's text when there is no lock of the user's.
Result<UniqueFd> hold_install_path(std::filesystem::path const& install_path, std::chrono::milliseconds wait);

// Clears what earlier runs left, as far as it can be cleared and leaving
// alone what a run still holds, then makes a fresh folder for this run.
// Fails with the system's text when no folder can be made.
Result<RunFolder> fresh_run_folder();

}  // namespace talvern
