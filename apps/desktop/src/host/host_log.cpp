#include "host/host_log.hpp"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "host/product_root.hpp"
#include "support/fd_io.hpp"
#include "support/files.hpp"
#include "support/os_error.hpp"
#include "support/utf8.hpp"

namespace talvern {
namespace {

constexpr std::uint64_t DEFAULT_LINES = 80;
constexpr std::uint64_t MAX_LINES = 400;
constexpr std::size_t HUGE_PAGE = 2 << 20;

struct FreeDeleter {
    void operator()(char* p) const { std::free(p); }
};

// The whole file in one block of memory. malloc rather than std::string so
// that a log too big for memory is an answer, not an exception, and so that
// the bytes are not written twice.
struct Bytes {
    std::unique_ptr<char, FreeDeleter> data;
    std::size_t size = 0;
    std::size_t room = 0;

    bool reserve(std::size_t wanted) {
        if (wanted <= room) return true;
        if (!data && wanted >= HUGE_PAGE) return reserve_fresh(wanted);
        char* grown = static_cast<char*>(std::realloc(data.get(), wanted));
        if (!grown) return false;
        data.release();
        data.reset(grown);
        room = wanted;
        return true;
    }
    std::string_view view() const { return {data.get(), size}; }

    // Faulting fresh memory in 4 KiB at a time inside read() costs several
    // times the read itself. Aligned to a huge page, advised for huge pages
    // and faulted in before the read, the block costs a fraction of that.
    // Either advice may be refused (no transparent huge pages, an older
    // kernel); the block is then faulted in by the read as before.
    bool reserve_fresh(std::size_t wanted) {
        void* block = nullptr;
        if (::posix_memalign(&block, HUGE_PAGE, wanted) != 0) return false;
        ::madvise(block, wanted, MADV_HUGEPAGE);
        ::madvise(block, wanted, MADV_POPULATE_WRITE);
        data.reset(static_cast<char*>(block));
        room = wanted;
        return true;
    }
};

// What stands at the log path when it is no regular file: a text of its own,
// or the system's for a folder, as reading one would give.
Error not_a_file(mode_t mode) {
    if (S_ISDIR(mode)) return os_error(EISDIR);
    if (S_ISFIFO(mode)) return fail("the host log is a pipe, not a regular file");
    if (S_ISCHR(mode) || S_ISBLK(mode)) return fail("the host log is a device, not a regular file");
    return fail("the host log is not a regular file");
}

Result<Bytes> read_log(std::filesystem::path const& path) {
    auto file = open_to_read(path);
    if (!file) return file.error();
    auto const& st = file->status;
    if (!S_ISREG(st.st_mode)) return not_a_file(st.st_mode);
    // The size when opened bounds the read: what the host appends meanwhile
    // waits for the next call.
    Bytes bytes;
    auto const size = static_cast<std::size_t>(std::max<off_t>(st.st_size, 0));
    if (size == 0) return bytes;
    if (!bytes.reserve(size)) return fail("out of memory");
    auto got = read_full(file->fd.get(), bytes.data.get(), size);
    if (!got) return got.error();
    bytes.size = *got;
    return bytes;
}

}  // namespace

std::vector<std::string_view> last_lines(std::string_view text, std::size_t count) {
    std::vector<std::string_view> lines;
    if (text.empty()) return lines;
    // `end` is where the line taken next stops: at its LF, or at the end of a
    // last line that has none.
    bool ended_by_lf = text.back() == '\n';
    std::size_t end = ended_by_lf ? text.size() - 1 : text.size();
    while (lines.size() < count) {
        auto const* lf = end == 0 ? nullptr : static_cast<char const*>(::memrchr(text.data(), '\n', end));
        std::size_t const start = lf ? static_cast<std::size_t>(lf - text.data()) + 1 : 0;
        std::string_view line = text.substr(start, end - start);
        if (ended_by_lf && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (start == 0) break;
        end = start - 1;
        ended_by_lf = true;
    }
    std::reverse(lines.begin(), lines.end());
    return lines;
}

Result<Json> host_log_tail(std::optional<std::uint64_t> n) {
    auto const path = host_log_path();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return Json{{"lines", Json::array()}};

    auto bytes = read_log(path);
    if (!bytes) return bytes.error();
    std::string_view const text = bytes->view();
    if (!is_valid_utf8(text)) return fail("stream did not contain valid UTF-8");

    std::uint64_t const count = std::clamp<std::uint64_t>(n.value_or(DEFAULT_LINES), 1, MAX_LINES);
    Json lines = Json::array();
    try {
        for (auto const line : last_lines(text, static_cast<std::size_t>(count))) lines.push_back(std::string(line));
    } catch (std::bad_alloc const&) {
        return fail("out of memory");
    }
    return Json{{"lines", std::move(lines)}};
}

}  // namespace talvern
