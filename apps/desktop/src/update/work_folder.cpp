#include "update/work_folder.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/ascii.hpp"
#include "support/files.hpp"
#include "support/os_error.hpp"
#include "support/utf8.hpp"
#include "update/seal_manifest.hpp"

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

// How often a waiting install looks whether the install path is free.
constexpr std::chrono::milliseconds HOLD_POLL{50};

std::string work_name() { return "talvern-update-" + std::to_string(::geteuid()); }

// The name mkdtemp makes of `prefix` and "XXXXXX": six letters or digits.
bool is_made_name(std::string_view name, std::string_view prefix) {
    if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) return false;
    for (unsigned char c : name.substr(prefix.size()))
        if (!is_ascii_alnum(c)) return false;
    return true;
}

bool same_entry(struct stat const& a, struct stat const& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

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

std::optional<Leftover> hold_leftover(std::filesystem::path const& path, std::string_view prefix) {
    auto const name = path.filename().string();
    if (!is_made_name(name, prefix)) return std::nullopt;
    UniqueFd at(::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat there {
    }, held{};
    if (!at || ::fstatat(at.get(), name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(there.st_mode) ||
        there.st_uid != ::geteuid())
        return std::nullopt;
    // Opened without following a link, and only the folder just looked at.
    UniqueFd hold = open_folder_at(at.get(), name.c_str());
    if (!hold || ::flock(hold.get(), LOCK_EX | LOCK_NB) != 0 || ::fstat(hold.get(), &held) != 0 ||
        !same_entry(held, there))
        return std::nullopt;
    return Leftover{path, std::move(hold)};
}

void each_leftover(std::filesystem::path const& folder, std::string_view prefix,
                   std::function<void(Leftover const&)> const& each) {
    for (auto const& name : entries_of(folder))
        if (auto leftover = hold_leftover(folder / name, prefix)) each(*leftover);
}

bool clear_leftover(Leftover const& leftover, Clearing how) {
    auto const name = leftover.path.filename();
    UniqueFd at(::open(leftover.path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat held {
    }, there{};
    // What is emptied is the folder held, through its hold; only that
    // folder's name is then removed, never what took the name since.
    if (!at || ::fstat(leftover.hold.get(), &held) != 0 ||
        ::fstatat(at.get(), name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 || !same_entry(held, there))
        return false;
    if (how == Clearing::whole) (void)empty_open_folder(leftover.hold.get());
    return ::unlinkat(at.get(), name.c_str(), AT_REMOVEDIR) == 0;
}

void clear_leftovers(std::filesystem::path const& folder, FolderNames const& names) {
    // A folder still being made is empty; one that no run holds was left by
    // a run ended on the way.
    each_leftover(folder, names.making, [](Leftover const& l) { (void)clear_leftover(l, Clearing::when_empty); });
    each_leftover(folder, names.prefix, [](Leftover const& l) { (void)clear_leftover(l, Clearing::whole); });
}

Result<UniqueFd> hold_install_path(std::filesystem::path const& install_path, std::chrono::milliseconds wait) {
    auto const temporary = temporary_folder();
    if (auto made = make_folders(temporary); !made) return made.error();
    auto const work = temporary / work_name();
    std::error_code ec;
    auto const whole = std::filesystem::absolute(install_path, ec).lexically_normal();
    std::string const key = seal::sha256_hex(whole.string()).substr(0, 16);
    auto const lock = own_work_folder(work) ? work / ("install-" + key + ".lock")
                                            : temporary / ("." + work_name() + "-install-" + key + ".lock");
    UniqueFd fd(::open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return last_os_error();
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return last_os_error();
    // Someone else's file of that name would let them hold every install back.
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return os_error(EACCES);
    auto const deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return fd;
        if (errno != EWOULDBLOCK && errno != EINTR) return last_os_error();
        if (std::chrono::steady_clock::now() >= deadline) return fail(std::string(INSTALL_BUSY));
        std::this_thread::sleep_for(HOLD_POLL);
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
    // The runs' own folders in the user's own work folder; beside it, those
    // of the user's own name.
    FolderNames const in_work{.prefix = "run-", .making = ".run-"};
    FolderNames const beside{.prefix = work_name() + "-", .making = "." + work_name() + "-"};
    if (own) clear_leftovers(work, in_work);
    clear_leftovers(temporary, beside);
    auto made = own ? make_held_folder(work, in_work) : make_held_folder(temporary, beside);
    if (!made.made.hold) return os_error(made.error);
    return std::move(made.made);
}

}  // namespace talvern
