#include "update/work_folder.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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

std::string work_name() { return "talvern-update-" + std::to_string(::geteuid()); }

// The folder's hold when no run has it, else none. A run holds its folder
// for as long as it goes on.
UniqueFd hold_if_free(std::filesystem::path const& folder) {
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd && ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return UniqueFd();
    return fd;
}

// Clears one leftover, unless a run holds it: a folder whole, or only when
// it is empty, as a folder still being made is.
enum class Clearing { whole, when_empty };
void clear_leftover(std::filesystem::path const& path, Clearing how) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || st.st_uid != ::geteuid()) return;
    if (!S_ISDIR(st.st_mode)) {
        (void)::unlink(path.c_str());
        return;
    }
    auto const held = hold_if_free(path);
    if (!held) return;
    if (how == Clearing::whole)
        (void)clear_tree(path);
    else
        (void)::rmdir(path.c_str());
}

// Whether the work folder is, or now is, a real folder of the user's with
// mode 0700 that only the user can change.
bool own_work_folder(std::filesystem::path const& folder) {
    struct stat st {};
    // A link goes itself, never what it names.
    if (::lstat(folder.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) (void)::unlink(folder.c_str());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    return (st.st_mode & 07777) == 0700 || ::chmod(folder.c_str(), 0700) == 0;
}

}  // namespace

std::filesystem::path update_work_folder() { return temporary_folder() / work_name(); }

bool clear_tree(std::filesystem::path const& path) { return remove_tree(path); }

void clear_leftovers(std::filesystem::path const& folder, FolderNames const& names) {
    for (auto const& name : entries_of(folder)) {
        // A folder still being made is empty; one that no run holds was
        // left by a run ended on the way.
        if (name.starts_with(names.making))
            clear_leftover(folder / name, Clearing::when_empty);
        else if (name.starts_with(names.prefix))
            clear_leftover(folder / name, Clearing::whole);
    }
}

MadeFolder make_held_folder(std::filesystem::path const& folder, FolderNames const& names) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string making = (folder / (names.making + "XXXXXX")).string();
        if (!::mkdtemp(making.data())) return {.error = errno};
        auto const named = folder / (names.prefix + making.substr(making.size() - 6));
        UniqueFd hold(::open(making.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // Another run clearing leftovers took it before it was held: it is
        // gone, or that run is about to remove it. Either way a new one is made.
        if (!hold && errno != ENOENT) return {.error = errno};
        if (!hold || ::flock(hold.get(), LOCK_EX | LOCK_NB) != 0) continue;
        struct stat st {};
        if (::fstat(hold.get(), &st) != 0) return {.error = errno};
        if (st.st_nlink == 0) continue;
        // mkdtemp's mode is 0700 less the file-creation mask. Only once the
        // folder is held does it take a name that leftovers are cleared by.
        int error = 0;
        if (::fchmod(hold.get(), 0700) != 0)
            error = errno;
        else if (::renameat2(AT_FDCWD, making.c_str(), AT_FDCWD, named.c_str(), RENAME_NOREPLACE) == 0)
            return {.made = RunFolder{named, std::move(hold)}};
        else
            error = errno;
        // A file system without RENAME_NOREPLACE: a plain rename, where
        // nothing stands yet, since it would replace an empty folder.
        if (error == EINVAL) {
            struct stat there {};
            if (::lstat(named.c_str(), &there) == 0)
                error = EEXIST;
            else if (errno == ENOENT && ::rename(making.c_str(), named.c_str()) == 0)
                return {.made = RunFolder{named, std::move(hold)}};
        }
        (void)::rmdir(making.c_str());
        if (error != EEXIST) return {.error = error};
    }
    return {.error = EAGAIN};
}

Result<RunFolder> fresh_run_folder() {
    auto const temporary = temporary_folder();
    if (auto made = make_folders(temporary); !made) return made.error();
    auto const work = temporary / work_name();
    bool const own = own_work_folder(work);
    // Everything in the user's own work folder is an earlier run's; beside
    // it, only the folders of the user's own name.
    FolderNames const in_work{.prefix = "", .making = ".run-"};
    FolderNames const beside{.prefix = work_name() + "-", .making = "." + work_name() + "-"};
    if (own) clear_leftovers(work, in_work);
    clear_leftovers(temporary, beside);
    auto made = own ? make_held_folder(work, {.prefix = "run-", .making = in_work.making})
                    : make_held_folder(temporary, beside);
    if (!made.made.hold) return os_error(made.error);
    return std::move(made.made);
}

}  // namespace talvern
