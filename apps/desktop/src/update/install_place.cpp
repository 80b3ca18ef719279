#include "update/install_place.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "support/files.hpp"
#include "support/process.hpp"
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

// A new hidden folder beside the install path for the old install to stand
// aside in.
Result<std::filesystem::path> hidden_sibling(std::filesystem::path const& install_path, std::string_view what) {
    std::string pattern =
        (install_path.parent_path() / ("." + install_path.filename().string() + "." + std::string(what) + "-XXXXXX"))
            .string();
    if (!::mkdtemp(pattern.data())) return fail(COPY_FAILED);
    return std::filesystem::path(pattern);
}

// Swaps the two paths at once where the file system can; elsewhere moves the
// old entry aside, the new one in, and the old one back if that fails.
// After a swap `incoming` names what stood at the install path; after the
// fallback that is gone already. When the old entry cannot be put back, the
// text says where it was kept.
Result<void> swap_in(std::filesystem::path const& incoming, std::filesystem::path const& install_path) {
    if (::renameat2(AT_FDCWD, incoming.c_str(), AT_FDCWD, install_path.c_str(), RENAME_EXCHANGE) == 0) return {};
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return fail(COPY_FAILED);
    auto aside = hidden_sibling(install_path, "old");
    if (!aside) return aside.error();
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
// in a parent the user may not write), what stands there is removed and the
// bundle is copied into its place, as the system's copier would; the copy is
// then checked where it lies, and removed again if it fails.
Result<void> put_over(std::filesystem::path const& bundle, std::filesystem::path const& install_path,
                      std::string_view identity, std::chrono::milliseconds copy_timeout) {
    struct stat st {};
    // The folder itself stays when its parent will not let it go; the copy
    // then fills it. A link is removed itself, never its target.
    if (::stat(install_path.c_str(), &st) == 0) (void)clear_tree(install_path);
    auto copied = run_to_end(Run{
        .program = "cp", .args = {"-a", "-T", path_text(bundle), path_text(install_path)}, .timeout = copy_timeout});
    // A copy that stopped part way, or that fails its check, never stays.
    auto removed = [&](Error error) {
        (void)clear_tree(install_path);
        if (empty_or_gone(install_path)) return error;
        return fail(error.text + "; the copy at " + path_text(install_path) + " could not be removed wholly");
    };
    if (!copied) return removed(copied.error());
    if (!copied->success()) return removed(fail(COPY_FAILED));
    if (seal_holds(install_path, identity)) return {};
    return removed(fail(std::string(SEAL_CHECK_FAILED)));
}

}  // namespace

Result<void> put_in_place(std::filesystem::path const& bundle, std::filesystem::path const& install_path,
                          std::string_view identity, std::chrono::milliseconds copy_timeout) {
    // The copy makes the install folder's parents as the system's copier does.
    (void)make_folders(install_path.parent_path());
    // What runs ended on the way left beside the install path goes first,
    // as leftovers in the work folder do; a sibling a run still holds stays.
    auto const names = new_sibling_names(install_path);
    clear_leftovers(install_path.parent_path(), names);
    auto made = make_held_folder(install_path.parent_path(), names);
    // Only a parent that refuses the user a new entry takes the copy in
    // place; a full disk or any other failure keeps the old install.
    if (!made.made.hold && (made.error == EACCES || made.error == EPERM))
        return put_over(bundle, install_path, identity, copy_timeout);
    if (!made.made.hold) return fail(COPY_FAILED);
    std::filesystem::path const& sibling = made.made.path;

    // -T: the new, empty sibling is filled, never nested into.
    auto copied = run_to_end(
        Run{.program = "cp", .args = {"-a", "-T", path_text(bundle), path_text(sibling)}, .timeout = copy_timeout});
    if (!copied || !copied->success()) {
        (void)clear_tree(sibling);
        if (!copied) return copied.error();
        return fail(COPY_FAILED);
    }
    // What is put in place is what was checked: the copy is checked as it lies.
    if (!seal_holds(sibling, identity)) {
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
