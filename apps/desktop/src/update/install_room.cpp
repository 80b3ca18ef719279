#include "update/install_room.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string_view>

#include "support/unique_fd.hpp"

namespace talvern {
namespace {

// Deeper than any release, and few enough handles open at once. An old
// install deeper or larger than that is not looked through whole, so it is
// never taken for one that can be removed.
constexpr unsigned MAX_DEPTH = 128;
constexpr std::uint64_t MAX_COUNTED = 1'000'000;

// Past the copy's bytes and one block for each entry: folders larger than a
// block, index blocks and the file system's own records.
constexpr std::uint64_t MARGIN_SHARE = 16;
constexpr std::uint64_t MARGIN_BYTES = std::uint64_t{256} << 10;
constexpr std::uint64_t MARGIN_ENTRIES = 16;

bool users_own(struct stat const& st) { return ::geteuid() == 0 || st.st_uid == ::geteuid(); }

// Whether every entry of the folder open at `folder` can be removed, adding
// what that frees on the file system `device`. Removal opens up and empties
// only the user's own folders, and a mount point never goes; a file frees
// its blocks only when no other name holds them.
bool count_removable(int folder, dev_t device, unsigned depth, Room& freed, std::uint64_t& left) {
    UniqueFd listed(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    DIR* dir = listed ? ::fdopendir(listed.get()) : nullptr;
    if (!dir) return false;
    (void)listed.release();
    std::unique_ptr<DIR, int (*)(DIR*)> owned(dir, ::closedir);
    for (;;) {
        errno = 0;
        dirent* entry = ::readdir(dir);
        if (!entry) return errno == 0;
        std::string_view const name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (left == 0) return false;
        --left;
        struct stat st {};
        if (::fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_dev != device) return false;
        if (S_ISDIR(st.st_mode)) {
            if (!users_own(st) || depth >= MAX_DEPTH) return false;
            UniqueFd inner(::openat(folder, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!inner || !count_removable(inner.get(), device, depth + 1, freed, left)) return false;
        } else if (st.st_nlink > 1) {
            continue;
        }
        freed.entries += 1;
        freed.bytes += static_cast<std::uint64_t>(st.st_blocks) * 512;
    }
}

}  // namespace

bool copy_can_take_place(Room const& needed, std::filesystem::path const& install_path) {
    struct stat st {};
    bool const present = ::lstat(install_path.c_str(), &st) == 0;
    if (!present && errno != ENOENT) return false;
    // The parent keeps what stands there: only a folder of the user's, which
    // the copy fills and whose mode and times it sets, makes way for it. A
    // link or a file stays, and the copy could not go past it.
    if (present && (!S_ISDIR(st.st_mode) || !users_own(st))) return false;
    // The copy fills the folder that stays, else it makes one in the parent.
    auto const target = present ? install_path : install_path.parent_path();
    struct statvfs disk {};
    if (::statvfs(target.c_str(), &disk) != 0) return false;
    Room freed;
    if (present) {
        UniqueFd top(::open(install_path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat held {};
        std::uint64_t left = MAX_COUNTED;
        if (!top || ::fstat(top.get(), &held) != 0 || held.st_ino != st.st_ino || held.st_dev != st.st_dev ||
            !count_removable(top.get(), held.st_dev, 1, freed, left))
            return false;
    }
    std::uint64_t const block = disk.f_frsize > 0 ? disk.f_frsize : disk.f_bsize;
    std::uint64_t bytes = needed.bytes + needed.entries * block;
    bytes += bytes / MARGIN_SHARE + MARGIN_BYTES;
    std::uint64_t const entries = needed.entries + needed.entries / MARGIN_SHARE + MARGIN_ENTRIES;
    std::uint64_t const free_bytes = static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize + freed.bytes;
    // A file system that counts no entries (btrfs) has no bound on them.
    bool const counts_entries = disk.f_files > 0;
    return bytes <= free_bytes && (!counts_entries || entries <= disk.f_favail + freed.entries);
}

}  // namespace talvern
