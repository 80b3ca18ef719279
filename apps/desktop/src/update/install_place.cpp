#include "update/install_place.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "support/files.hpp"
#include "support/process.hpp"
#include "support/unique_fd.hpp"
#include "support/utf8.hpp"
#include "update/bundle_seal.hpp"
#include "update/work_folder.hpp"

namespace talvern {
namespace {

constexpr char COPY_FAILED[] = "install to /Applications failed";

std::string path_text(std::filesystem::path const& path) { return utf8_lossy(path.string()); }

// The names of the hidden folders beside the install path, in the same file
// system, that a copy is made in so that a rename can put it in place.
FolderNames new_sibling_names(std::filesystem::path const& install_path) {
    std::string const name = "." + install_path.filename().string();
    return {.prefix = name + ".new-", .making = name + ".making-"};
}

// The name's beginning of the hidden folder beside the install path that
// the old install stands aside in while the new one is moved in.
std::string aside_prefix(std::filesystem::path const& install_path) {
    return "." + install_path.filename().string() + ".old-";
}

Result<std::filesystem::path> aside_folder(std::filesystem::path const& install_path) {
    std::string pattern = (install_path.parent_path() / (aside_prefix(install_path) + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) return fail(COPY_FAILED);
    return std::filesystem::path(pattern);
}

// Renames onto a name where nothing stands, never over what took it since.
bool rename_onto_nothing(std::filesystem::path const& from, std::filesystem::path const& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL) return false;
    // A file system without RENAME_NOREPLACE.
    struct stat st {};
    return ::lstat(to.c_str(), &st) != 0 && errno == ENOENT && ::rename(from.c_str(), to.c_str()) == 0;
}

// An install ended between the fallback's two moves left the install path
// missing and the old install aside; one whose aside could not be removed
// wholly left a part of it. The old install goes back first: the aside that
// holds a sealed install, else the one moved aside last. Asides beside an
// install whose seal holds are then cleared; beside any other they stay, as
// they may be the only whole install left. Asides a run holds stay.
void mend_cut_short_swap(std::filesystem::path const& install_path, std::string_view identity) {
    auto const parent = install_path.parent_path();
    std::string const prefix = aside_prefix(install_path);
    struct stat st {};
    if (::lstat(install_path.c_str(), &st) != 0 && errno == ENOENT) {
        std::optional<std::filesystem::path> back;
        bool back_sealed = false;
        timespec latest{};
        each_leftover(parent, prefix, [&](Leftover const& aside) {
            struct stat at {};
            if (back_sealed || ::fstat(aside.hold.get(), &at) != 0) return;
            bool const sealed = seal_holds(aside.path, identity);
            bool const later = at.st_ctim.tv_sec > latest.tv_sec ||
                               (at.st_ctim.tv_sec == latest.tv_sec && at.st_ctim.tv_nsec > latest.tv_nsec);
            if (sealed || !back || later) {
                back = aside.path;
                back_sealed = sealed;
                latest = at.st_ctim;
            }
        });
        if (back)
            if (auto const aside = hold_leftover(*back, prefix)) (void)rename_onto_nothing(aside->path, install_path);
    }
    bool any = false;
    each_leftover(parent, prefix, [&](Leftover const&) { any = true; });
    if (!any || !seal_holds(install_path, identity)) return;
    each_leftover(parent, prefix, [](Leftover const& aside) { (void)clear_leftover(aside, Clearing::whole); });
}

// Swaps the two paths at once where the file system can; elsewhere moves the
// old entry aside, the new one in, and the old one back if that fails.
// After a swap `incoming` names what stood at the install path; after the
// fallback that is gone already. When the old entry cannot be put back, the
// text says where it was kept.
Result<void> swap_in(std::filesystem::path const& incoming, std::filesystem::path const& install_path) {
    if (::renameat2(AT_FDCWD, incoming.c_str(), AT_FDCWD, install_path.c_str(), RENAME_EXCHANGE) == 0) return {};
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return fail(COPY_FAILED);
    auto aside = aside_folder(install_path);
    if (!aside) return aside.error();
    // Held while it stands aside, so that no other run takes it for what a
    // cut-short swap left.
    UniqueFd old_hold(::open(install_path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (old_hold) (void)::flock(old_hold.get(), LOCK_EX | LOCK_NB);
    struct stat st {};
    // rename puts a folder over an empty one, anything else only over nothing.
    if (::lstat(install_path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::rmdir(aside->c_str());
    if (::rename(install_path.c_str(), aside->c_str()) != 0) {
        ::rmdir(aside->c_str());
        return fail(COPY_FAILED);
    }
    if (::rename(incoming.c_str(), install_path.c_str()) != 0) {
        if (::rename(aside->c_str(), install_path.c_str()) != 0)
            return fail(std::string(COPY_FAILED) + "; the old install was kept at " + path_text(*aside));
        return fail(COPY_FAILED);
    }
    (void)clear_tree(*aside);
    return {};
}

bool empty_or_gone(std::filesystem::path const& path) {
    std::error_code ec;
    return !std::filesystem::exists(std::filesystem::symlink_status(path)) ||
           (std::filesystem::is_directory(std::filesystem::symlink_status(path)) &&
            std::filesystem::is_empty(path, ec) && !ec);
}

// Where nothing can be made beside the install path (a folder of the user's
// in a parent the user may not write), what stands there is removed, once
// the copy is known to be able to take its place, and the bundle is copied
// into its place, as the system's copier would; the copy is then checked
// where it lies, and removed again if it fails.
Result<void> put_over(std::filesystem::path const& bundle, std::filesystem::path const& install_path,
                      Placing const& how) {
    // What stands there cannot be put back once removed: unless the copy can
    // take its place whole, it stays as it is.
    if (!copy_can_take_place(how.needed, install_path)) return fail(COPY_FAILED);
    // The folder itself stays, as its parent will not let it go; the copy
    // then fills it. What could not be emptied after all is never merged into.
    if (!clear_tree(install_path) && !empty_or_gone(install_path)) return fail(COPY_FAILED);
    auto copied = run_to_end(Run{.program = "cp",
                                 .args = {"-a", "-T", path_text(bundle), path_text(install_path)},
                                 .timeout = how.copy_timeout});
    // A copy that stopped part way, or that fails its check, never stays.
    auto removed = [&](Error error) {
        (void)clear_tree(install_path);
        if (empty_or_gone(install_path)) return error;
        return fail(error.text + "; the copy at " + path_text(install_path) + " could not be removed wholly");
    };
    if (!copied) return removed(copied.error());
    if (!copied->success()) return removed(fail(COPY_FAILED));
    if (seal_holds(install_path, how.identity)) return {};
    return removed(fail(std::string(SEAL_CHECK_FAILED)));
}

}  // namespace

Result<void> put_in_place(std::filesystem::path const& bundle, std::filesystem::path const& install_path,
                          Placing const& how) {
    // Another install of the user's never changes the install path meanwhile,
    // nor takes this one's copy for a leftover.
    auto const hold = hold_install_path(install_path, how.hold_timeout);
    if (!hold) return hold.error();
    // The copy makes the install folder's parents as the system's copier does.
    (void)make_folders(install_path.parent_path());
    mend_cut_short_swap(install_path, how.identity);
    // What runs ended on the way left beside the install path goes first,
    // as leftovers in the work folder do; a sibling a run still holds stays.
    auto const names = new_sibling_names(install_path);
    clear_leftovers(install_path.parent_path(), names);
    auto made = make_held_folder(install_path.parent_path(), names);
    // Only a parent that refuses the user a new entry takes the copy in
    // place; a full disk or any other failure keeps the old install.
    if (!made.made.hold && (made.error == EACCES || made.error == EPERM)) return put_over(bundle, install_path, how);
    if (!made.made.hold) return fail(COPY_FAILED);
    std::filesystem::path const& sibling = made.made.path;

    // -T: the new, empty sibling is filled, never nested into.
    auto copied = run_to_end(
        Run{.program = "cp", .args = {"-a", "-T", path_text(bundle), path_text(sibling)}, .timeout = how.copy_timeout});
    if (!copied || !copied->success()) {
        (void)clear_tree(sibling);
        if (!copied) return copied.error();
        return fail(COPY_FAILED);
    }
    // What is put in place is what was checked: the copy is checked as it lies.
    if (!seal_holds(sibling, how.identity)) {
        if (clear_tree(sibling)) return fail(std::string(SEAL_CHECK_FAILED));
        return fail(std::string(SEAL_CHECK_FAILED) + "; the copy at " + path_text(sibling) +
                    " could not be removed wholly");
    }

    struct stat st {};
    bool const replacing = ::lstat(install_path.c_str(), &st) == 0;
    Result<void> placed = replacing ? swap_in(sibling, install_path) : Result<void>();
    if (!replacing && ::rename(sibling.c_str(), install_path.c_str()) != 0) placed = fail(COPY_FAILED);
    if (!placed) {
        (void)clear_tree(sibling);
        return placed.error();
    }
    // The old install now stands at the sibling's name; a part that cannot go
    // is left there, and the new install stands all the same.
    if (replacing) (void)clear_tree(sibling);
    return {};
}

}  // namespace talvern
