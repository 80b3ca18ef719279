/*
 * Builds the text manifest of a bundle from an open root folder descriptor. manifest_of checks the
 * root, then takes folders off a pending stack and has list_folder describe each entry, pushing
 * subfolders back for later. An entry is refused for set-user-id or set-group-id bits, group or
 * other write access, the sticky bit, a newline or backslash in its name, or for being a device,
 * pipe or socket. Files are hashed through a descriptor checked against the listed entry, and link
 * targets must stay inside. The first refusal ends the walk; the lines are sorted by path under a
 * header naming the signer.
 */
#include "update/seal_manifest.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "support/ascii.hpp"
#include "support/fd_io.hpp"
#include "support/os_error.hpp"
#include "support/unique_fd.hpp"
#include "update/seal_keys.hpp"

namespace talvern::seal {
namespace {

// The manifest's first line is this text, then the signer identity and a newline.
constexpr std::string_view HEADER = "TALVERN-SEAL 1 ";
constexpr char SHARED_WRITABLE[] = "an entry that group or others may write to";
constexpr char STICKY[] = "the sticky bit, which unzip does not restore";

// Two lower-case hex digits per byte, high nibble first.
std::string hex(unsigned char const* bytes, std::size_t size) {
    std::string out;
    for (std::size_t k = 0; k < size; ++k) {
        out += LOWER_HEX_DIGITS[bytes[k] >> 4];
        out += LOWER_HEX_DIGITS[bytes[k] & 0xf];
    }
    return out;
}

Result<std::string> sha256_of_fd(int fd) {
    MdCtx ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return fail("SHA-256 unavailable");
    char buffer[65536];
    for (;;) {
        auto got = read_full(fd, buffer, sizeof buffer);
        if (!got) return got.error();
        EVP_DigestUpdate(ctx.get(), buffer, *got);
        // A read shorter than the buffer is taken as the end of the file.
        if (*got < sizeof buffer) break;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(ctx.get(), digest, &size);
    return hex(digest, size);
}

std::string mode_text(mode_t mode) {
    char buffer[8];
    // Permission and special bits only, as four octal digits: a folder with mode 040755 gives
    // "0755".
    std::snprintf(buffer, sizeof buffer, "%04o", static_cast<unsigned>(mode & 07777));
    return buffer;
}

// A link may only point at something inside the bundle: relative, with its

// ".." steps all at the front and no more of them than the link's own depth.
// Any link met further along the target then resolves inside as well.
bool link_stays_inside(std::string_view target, std::size_t depth) {
    // Empty and absolute targets are refused.
    if (target.empty() || target.front() == '/') return false;
    std::size_t ups = 0;
    bool descended = false;
    std::size_t start = 0;
    // Splits on '/' up to and including a final empty part, so "a/" and "a//b" are walked as well.
    while (start <= target.size()) {
        auto const slash = target.find('/', start);
        auto const part =
            target.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        // A climb after any real step is refused, e.g. "a/../b", even where it would land inside.
        if (part == "..") {
            if (descended) return false;
            ++ups;
        } else if (!part.empty() && part != ".") {
            descended = true;
        }
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    // depth counts folders below the bundle root: a link in folder "a" (depth 1) may use "../x",
    // but a link at the root may not.
    return ups <= depth;
}

bool name_fits_manifest(std::string_view name) {
    // A newline would split an entry across manifest lines; backslashes are refused as well.
    return name.find('\n') == std::string_view::npos && name.find('\\') == std::string_view::npos;
}

struct Line {
    // path is the sort key; text is the entry's whole manifest line.
    std::string path;
    std::string text;
};

struct PendingFolder {
    std::string path;  // relative; "." for the bundle itself
    // The number of folders between this one and the bundle root, used for the link check.
    std::size_t depth;
};

Result<void> list_folder(int root_fd, PendingFolder const& folder, std::vector<Line>& lines,
                         std::vector<PendingFolder>& pending) {
    // A descriptor of its own even for the bundle itself: listing moves the offset.
    int const fd = ::openat(root_fd, folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // folder.path is relative to root_fd; O_NOFOLLOW refuses a last component that has turned into
    // a link.
    if (fd < 0) return last_os_error();
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        // fdopendir failed and left fd open; errno is saved before close can change it.
        int const e = errno;
        ::close(fd);
        return os_error(e);
    }
    // closedir also closes the descriptor that fdopendir took.
    std::unique_ptr<DIR, int (*)(DIR*)> owned(dir, ::closedir);
    for (;;) {
        // readdir answers null both at the end and on error; only errno, cleared first, tells the
        // two apart.
        errno = 0;
        dirent* entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0) return last_os_error();
            break;
        }
        std::string_view const name = entry->d_name;
        if (name == "." || name == "..") continue;
        // Only the top-level seal folder is left out; one deeper in the bundle is listed like any
        // other folder.
        if (folder.path == "." && name == SEAL_FOLDER) continue;
        if (!name_fits_manifest(name)) return fail("a name the seal cannot hold");
        std::string const path = folder.path == "." ? std::string(name) : folder.path + "/" + std::string(name);

        struct stat st {};
        // AT_SYMLINK_NOFOLLOW describes a link itself, not its target.
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return last_os_error();
        if (st.st_mode & (S_ISUID | S_ISGID)) return fail("set-user-id or set-group-id bit");
        if (shared_writable(st)) return fail(SHARED_WRITABLE);
        if (!S_ISLNK(st.st_mode) && (st.st_mode & S_ISVTX)) return fail(STICKY);
        std::string const mode = mode_text(st.st_mode);
        if (S_ISDIR(st.st_mode)) {
            // A folder line holds "folder", the mode, 0, a dash in place of a hash, and the path.
            lines.push_back({path, "folder " + mode + " 0 - " + path + "\n"});
            // Listed later, one level deeper, so links inside it are checked against that depth.
            pending.push_back({path, folder.depth + 1});
        } else if (S_ISREG(st.st_mode)) {
            // Non-blocking, so that a pipe swapped in cannot stall the walk.
            UniqueFd file(::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            if (!file) return last_os_error();
            struct stat opened {};
            if (::fstat(file.get(), &opened) != 0) return last_os_error();
            // The opened file must be the one just described, with the same type, inode, device
            // and mode, so the hash cannot come from a swapped-in entry.
            if (!S_ISREG(opened.st_mode) || opened.st_ino != st.st_ino || opened.st_dev != st.st_dev ||
                opened.st_mode != st.st_mode)
                return fail("entry changed while read");
            auto digest = sha256_of_fd(file.get());
            if (!digest) return digest.error();
            // A file line holds "file", the mode, the size from the opened descriptor, the content
            // hash and the path.
            lines.push_back(
                {path, "file " + mode + " " + std::to_string(opened.st_size) + " " + *digest + " " + path + "\n"});
        } else if (S_ISLNK(st.st_mode)) {
            // The buffer is one byte more than the link's stated size, since readlinkat writes no
            // terminator; a result that fills the whole buffer shows the target grew after the
            // fstatat.
            std::string target(static_cast<std::size_t>(st.st_size) + 1, '\0');
            ssize_t const got = ::readlinkat(::dirfd(dir), entry->d_name, target.data(), target.size());
            if (got < 0) return last_os_error();
            if (static_cast<std::size_t>(got) >= target.size()) return fail("link changed while read");
            target.resize(static_cast<std::size_t>(got));
            if (!link_stays_inside(target, folder.depth)) return fail("a link that leaves the bundle");
            // A link line holds "link", the mode, the target length, the hash of the target text
            // and the path.
            lines.push_back({path, "link " + mode + " " + std::to_string(target.size()) + " " + sha256_hex(target) +
                                       " " + path + "\n"});
        } else {
            return fail("a device, pipe or socket");
        }
    }
    return {};
}

}  // namespace

Result<UniqueFd> open_real_folder(std::filesystem::path const& path) {
    // O_NOFOLLOW with O_DIRECTORY makes the open fail when the last component is a link or not a
    // folder.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return last_os_error();
    return fd;
}

std::string sha256_hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
    return hex(digest, size);
}

Result<std::string> manifest_of(int root_fd, std::string_view identity) {
    struct stat root {};
    if (::fstat(root_fd, &root) != 0) return last_os_error();
    // The root is held to the same mode rules as its entries.
    if (root.st_mode & (S_ISUID | S_ISGID)) return fail("set-user-id or set-group-id bit");
    if (shared_writable(root)) return fail(SHARED_WRITABLE);
    if (root.st_mode & S_ISVTX) return fail(STICKY);
    // The root's own line, under the path ".".
    std::vector<Line> lines{{".", "folder " + mode_text(root.st_mode) + " 0 - .\n"}};
    // Folders wait on a list of their own rather than on the call stack.
    std::vector<PendingFolder> pending{{".", 0}};
    while (!pending.empty()) {
        PendingFolder folder = std::move(pending.back());
        pending.pop_back();
        // The order of listing does not matter, since the lines are sorted afterwards.
        if (auto listed = list_folder(root_fd, folder, lines, pending); !listed) return listed.error();
    }
    // Byte-wise string order, so the manifest does not depend on readdir order: "a-b" sorts before
    // "a/b" because '-' is below '/'.
    std::sort(lines.begin(), lines.end(), [](Line const& a, Line const& b) { return a.path < b.path; });
    std::string manifest = std::string(HEADER) + std::string(identity) + "\n";
    for (auto const& line : lines) manifest += line.text;
    return manifest;
}

}  // namespace talvern::seal
