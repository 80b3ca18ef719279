#include "support/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/fd_io.hpp"
#include "support/os_error.hpp"
#include "support/unique_fd.hpp"

namespace talvern {

Result<std::string> read_whole(std::filesystem::path const& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return last_os_error();
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return last_os_error();
    if (S_ISDIR(st.st_mode)) return os_error(EISDIR);
    std::string out;
    if (st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        auto got = read_full(fd.get(), buffer, sizeof buffer);
        if (!got) return got.error();
        out.append(buffer, *got);
        if (*got < sizeof buffer) return out;
    }
}

Result<OpenedFile> open_to_read(std::filesystem::path const& path) {
    OpenedFile file;
    file.fd = UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!file.fd) return last_os_error();
    if (::fstat(file.fd.get(), &file.status) != 0) return last_os_error();
    return file;
}

Result<std::string> read_regular_file(std::filesystem::path const& path, std::size_t limit) {
    auto file = open_to_read(path);
    if (!file) return file.error();
    auto const mode = file->status.st_mode;
    if (S_ISDIR(mode)) return os_error(EISDIR);
    if (!S_ISREG(mode)) return fail("not a regular file");
    auto const too_big = [&] { return fail("larger than " + std::to_string(limit) + " bytes"); };
    auto const size = static_cast<std::size_t>(std::max<off_t>(file->status.st_size, 0));
    if (size > limit) return too_big();
    // Read on past the size when opened, by at most one byte past the bound:
    // enough to tell a file that has grown beyond it since.
    std::string out(size + 1, '\0');
    std::size_t have = 0;
    for (;;) {
        auto got = read_full(file->fd.get(), out.data() + have, out.size() - have);
        if (!got) return got.error();
        have += *got;
        if (have < out.size()) break;
        if (have > limit) return too_big();
        out.resize(std::min(limit + 1, out.size() * 2));
    }
    out.resize(have);
    return out;
}

Result<void> write_whole(std::filesystem::path const& path, std::string_view bytes) {
    // The target's own open reports a missing or unusable folder the way a
    // direct write would, before any temporary file is made.
    auto const folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return last_os_error();
    if (!S_ISDIR(st.st_mode)) return os_error(ENOTDIR);
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return os_error(EISDIR);

    std::random_device random;
    std::filesystem::path temp;
    UniqueFd fd;
    for (int attempt = 0; attempt < 16 && !fd; ++attempt) {
        temp = folder / ("." + path.filename().string() + ".tmp-" + std::to_string(random()));
        fd = UniqueFd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!fd && errno != EEXIST) return last_os_error();
    }
    if (!fd) return last_os_error();
    auto cleanup = [&](Error error) {
        ::unlink(temp.c_str());
        return error;
    };
    if (auto written = write_full(fd.get(), bytes); !written) return cleanup(written.error());
    if (::fsync(fd.get()) != 0) return cleanup(last_os_error());
    if (fd.reset() != 0) return cleanup(last_os_error());
    if (::rename(temp.c_str(), path.c_str()) != 0) return cleanup(last_os_error());
    return {};
}

namespace {

// The user's own folder without read, write or search permission for its
// owner cannot be emptied until opened up, as an unpacked tree keeps the
// modes its archive gave it.
void open_up_own(int at, char const* name) {
    struct stat st {};
    if (::fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return;
    if ((st.st_mode & S_IRWXU) != S_IRWXU)
        (void)::fchmodat(at, name, (st.st_mode & 07777) | S_IRWXU, AT_SYMLINK_NOFOLLOW);
}

// A file, a link or an empty folder goes; false for a folder that holds
// something, and for what cannot be removed.
bool remove_entry(int at, char const* name) {
    if (::unlinkat(at, name, 0) == 0 || errno == ENOENT) return true;
    if (errno != EISDIR && errno != EPERM) return false;
    return ::unlinkat(at, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

// Moves the folder `name` of `from` up into `top` under a name of its own,
// so that no walk ever goes deeper than one folder below the top.
bool move_up(int from, char const* name, int top, unsigned long& moved) {
    open_up_own(from, name);
    for (int attempt = 0; attempt < 64; ++attempt) {
        std::string const to = ".tree-" + std::to_string(moved++);
        if (::renameat2(from, name, top, to.c_str(), RENAME_NOREPLACE) == 0) return true;
        if (errno == EEXIST) continue;
        if (errno != EINVAL) return false;
        // A file system without RENAME_NOREPLACE.
        struct stat st {};
        if (::fstatat(top, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) continue;
        return ::renameat(from, name, top, to.c_str()) == 0;
    }
    return false;
}

using Dir = std::unique_ptr<DIR, int (*)(DIR*)>;

Dir read_folder(UniqueFd fd) {
    DIR* dir = fd ? ::fdopendir(fd.get()) : nullptr;
    if (dir) (void)fd.release();
    return Dir(dir, ::closedir);
}

bool is_dot(std::string_view name) { return name == "." || name == ".."; }

// Empties the folder open at `top`. Each pass removes what stands in it and,
// from each folder in it, what that folder holds, moving the folders found
// there up into the top: what is held open never goes past two folders, and
// the memory used stays the same whatever the tree's depth. Ends when the
// top is empty or a pass changes nothing.
bool empty_folder(int top) {
    unsigned long moved = 0;
    for (;;) {
        Dir dir = read_folder(UniqueFd(::openat(top, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
        if (!dir) return false;
        bool any = false, changed = false;
        while (dirent* entry = ::readdir(dir.get())) {
            if (is_dot(entry->d_name)) continue;
            any = true;
            std::string const name = entry->d_name;
            if (remove_entry(top, name.c_str())) {
                changed = true;
                continue;
            }
            Dir inner = read_folder(open_folder_at(top, name.c_str()));
            if (!inner) continue;
            int const at = ::dirfd(inner.get());
            while (dirent* below = ::readdir(inner.get())) {
                if (is_dot(below->d_name)) continue;
                if (remove_entry(at, below->d_name) || move_up(at, below->d_name, top, moved)) changed = true;
            }
            inner.reset();
            if (remove_entry(top, name.c_str())) changed = true;
        }
        if (!any) return true;
        if (!changed) return false;
    }
}

}  // namespace

UniqueFd open_folder_at(int at, char const* name) {
    open_up_own(at, name);
    return UniqueFd(::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool empty_open_folder(int folder) { return empty_folder(folder); }

bool remove_tree(std::filesystem::path const& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    if (!S_ISDIR(st.st_mode)) return ::unlink(path.c_str()) == 0;
    auto const whole = path.filename().empty() ? path.parent_path() : path;
    auto const parent = whole.has_parent_path() ? whole.parent_path() : std::filesystem::path(".");
    auto const name = whole.filename();
    UniqueFd above(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!above) return false;
    UniqueFd top = open_folder_at(above.get(), name.c_str());
    if (top) (void)empty_folder(top.get());
    return remove_entry(above.get(), name.c_str()) &&
           ::fstatat(above.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0;
}

Result<void> make_folders(std::filesystem::path const& path) {
    if (path.empty()) return {};
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) return os_error(ec.value());
    return {};
}

}  // namespace talvern
