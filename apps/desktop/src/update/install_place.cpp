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

// A new hidden folder beside the install path, in the same file system, so
// that a rename can put it in place.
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
// fallback that is gone already.
bool swap_in(std::filesystem::path const& incoming, std::filesystem::path const& install_path) {
    if (::renameat2(AT_FDCWD, incoming.c_str(), AT_FDCWD, install_path.c_str(), RENAME_EXCHANGE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
    auto aside = hidden_sibling(install_path, "old");
    if (!aside) return false;
    struct stat st {};
    // rename puts a folder over an empty one, anything else only over nothing.
    if (::lstat(install_path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::rmdir(aside->c_str());
    if (::rename(install_path.c_str(), aside->c_str()) != 0) {
        ::rmdir(aside->c_str());
        return false;
    }
    if (::rename(incoming.c_str(), install_path.c_str()) != 0) {
        (void)::rename(aside->c_str(), install_path.c_str());
        return false;
    }
    (void)clear_tree(*aside);
    return true;
}

}  // namespace

Result<void> put_in_place(std::filesystem::path const& bundle, std::filesystem::path const& install_path,
                          std::string_view identity, std::chrono::milliseconds copy_timeout) {
    // The copy makes the install folder's parents as the system's copier does;
    // when they cannot be made the sibling cannot be made either, and says so.
    (void)make_folders(install_path.parent_path());
    auto sibling = hidden_sibling(install_path, "new");
    if (!sibling) return sibling.error();

    // -T: the new, empty sibling is filled, never nested into.
    auto copied = run_to_end(
        Run{.program = "cp", .args = {"-a", "-T", path_text(bundle), path_text(*sibling)}, .timeout = copy_timeout});
    if (!copied || !copied->success()) {
        (void)clear_tree(*sibling);
        if (!copied) return copied.error();
        return fail(COPY_FAILED);
    }
    // What is put in place is what was checked: the copy is checked as it lies.
    if (!seal_holds(*sibling, identity)) {
        if (clear_tree(*sibling)) return fail(std::string(SEAL_CHECK_FAILED));
        return fail(std::string(SEAL_CHECK_FAILED) + "; the copy at " + path_text(*sibling) +
                    " could not be removed wholly");
    }

    struct stat st {};
    bool const replacing = ::lstat(install_path.c_str(), &st) == 0;
    bool const placed =
        replacing ? swap_in(*sibling, install_path) : ::rename(sibling->c_str(), install_path.c_str()) == 0;
    if (!placed) {
        (void)clear_tree(*sibling);
        return fail(COPY_FAILED);
    }
    // The old install now stands at the sibling's name; a part that cannot go
    // is left there, and the new install stands all the same.
    if (replacing) (void)clear_tree(*sibling);
    return {};
}

}  // namespace talvern
