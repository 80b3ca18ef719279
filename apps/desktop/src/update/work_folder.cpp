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

std::string work_name() { return "talvern-update-" + std::to_string(::geteuid()); }

// The folder's hold when no run has it, else none. A run holds its folder
// for as long as it goes on.
UniqueFd hold_if_free(std::filesystem::path const& folder) {
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd && ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return UniqueFd();
    return fd;
}

// Clears the entries of `folder` that `pick` names and that no run holds;
// what cannot go stays, beside the new run's own folder.
template <typename Pick>
void clear_leftovers(std::filesystem::path const& folder, Pick pick) {
    for (auto const& name : entries_of(folder)) {
        if (!pick(name)) continue;
        auto const path = folder / name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || st.st_uid != ::geteuid()) continue;
        if (!S_ISDIR(st.st_mode)) {
            (void)::unlink(path.c_str());
            continue;
        }
        if (auto const held = hold_if_free(path)) (void)clear_tree(path);
    }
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

bool clear_tree(std::filesystem::path const& path) {
    open_up_own_folders(path);
    return remove_tree(path);
}

Result<RunFolder> fresh_run_folder() {
    auto const temporary = temporary_folder();
    if (auto made = make_folders(temporary); !made) return made.error();
    auto const work = temporary / work_name();
    bool const own = own_work_folder(work);
    std::string const beside = work_name() + "-";
    if (own) clear_leftovers(work, [](std::string_view) { return true; });
    clear_leftovers(temporary, [&](std::string_view name) { return name.starts_with(beside); });

    std::string const pattern = (own ? work / "run-XXXXXX" : temporary / (beside + "XXXXXX")).string();
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string path = pattern;
        if (!::mkdtemp(path.data())) return last_os_error();
        // mkdtemp's mode is 0700 less the file-creation mask.
        if (::chmod(path.c_str(), 0700) != 0) return last_os_error();
        UniqueFd hold(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!hold) return last_os_error();
        while (::flock(hold.get(), LOCK_EX) != 0)
            if (errno != EINTR) return last_os_error();
        // Another run clearing leftovers may have taken the folder before it
        // was held; then it is gone, and a new one is made.
        struct stat st {};
        if (::fstat(hold.get(), &st) != 0) return last_os_error();
        if (st.st_nlink > 0) return RunFolder{std::filesystem::path(path), std::move(hold)};
    }
    return os_error(EAGAIN);
}

}  // namespace talvern
