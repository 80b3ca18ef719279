#include "update/work_folder.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/os_error.hpp"
#include "support/utf8.hpp"

namespace talvern {
namespace {

std::filesystem::path temporary_folder() {
    char const* value = std::getenv("TMPDIR");
    // A relative value would make the work folder's path a word that tools
    // could read as an option ("-l"), and would depend on the working folder.
    if (value && value[0] == '/' && is_valid_utf8(value)) return value;
    return "/tmp";
}

std::vector<std::string> entries_of(std::filesystem::path const& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
    std::unique_ptr<DIR, int (*)(DIR*)> owned(dir, ::closedir);
    while (dirent* entry = ::readdir(dir)) {
        std::string_view const name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    return names;
}

// An unpacked tree keeps the modes its archive gave it: a folder without
// write or search permission for its owner cannot be emptied until opened up.
void open_up_own_folders(std::filesystem::path const& top) {
    uid_t const me = ::geteuid();
    std::vector<std::filesystem::path> folders{top};
    while (!folders.empty()) {
        auto const folder = std::move(folders.back());
        folders.pop_back();
        struct stat st {};
        if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != me) continue;
        if ((st.st_mode & S_IRWXU) != S_IRWXU)
            (void)::fchmodat(AT_FDCWD, folder.c_str(), (st.st_mode & 07777) | S_IRWXU, AT_SYMLINK_NOFOLLOW);
        for (auto const& name : entries_of(folder)) folders.push_back(folder / name);
    }
}

// The first entry, going down, that is not an empty folder; else the path.
std::filesystem::path what_stands(std::filesystem::path path) {
    for (;;) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return path;
        auto const names = entries_of(path);
        if (names.empty()) return path;
        path /= names.front();
    }
}

Error still_stands(std::filesystem::path const& top) {
    return fail("could not remove " + utf8_lossy(what_stands(top).string()) + ", left by an earlier run");
}

}  // namespace

std::filesystem::path update_work_folder() {
    return temporary_folder() / ("talvern-update-" + std::to_string(::geteuid()));
}

Result<void> clear_tree(std::filesystem::path const& path) {
    open_up_own_folders(path);
    if (remove_tree(path)) return {};
    return still_stands(path);
}

Result<void> fresh_work_folder(std::filesystem::path const& folder) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) {
            // A link goes itself, never what it names; one that cannot go
            // fails the ownership test below.
            (void)::unlink(folder.c_str());
        } else if (st.st_uid == ::geteuid()) {
            open_up_own_folders(folder);
            (void)remove_tree(folder);
            // The folder itself may stay (its parent may not let it go), but
            // nothing of the earlier run may stand in it.
            if (::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && !entries_of(folder).empty())
                return still_stands(folder);
        }
    }
    if (auto made = make_folders(folder.parent_path()); !made) return made.error();
    bool const created = ::mkdir(folder.c_str(), 0700) == 0;
    if (!created && errno != EEXIST) return last_os_error();
    if (created && ::chmod(folder.c_str(), 0700) != 0) return last_os_error();
    if (::lstat(folder.c_str(), &st) != 0) return last_os_error();
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 07777) != 0700) return os_error(EACCES);
    return {};
}

}  // namespace talvern
