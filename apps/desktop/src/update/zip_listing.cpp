#include "update/zip_listing.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/process.hpp"
#include "support/utf8.hpp"

namespace talvern {
namespace {

// Each listing is read whole; a run that takes longer is ended.
constexpr std::chrono::minutes LISTING_TIMEOUT{5};
// Room for MAX_ZIP_ENTRIES lines with long names.
constexpr std::size_t LISTING_LIMIT = std::size_t{64} << 20;

// The listing's text, none when unzip could not read it.
Result<std::optional<std::string>> listing(std::filesystem::path const& archive, std::string option) {
    // Standard input is the null device: the listing never waits on a prompt.
    auto captured = run_capture(Run{.program = "unzip",
                                    .args = {"-Z", std::move(option), utf8_lossy(archive.string())},
                                    .timeout = LISTING_TIMEOUT,
                                    .capture_limit = LISTING_LIMIT});
    if (!captured) return captured.error();
    if (!captured->status.success()) return std::optional<std::string>();
    return std::optional<std::string>(std::move(captured->out));
}

bool read_number(std::string_view text, std::uint64_t& value) {
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

std::vector<std::string_view> words_of(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && line[at] == ' ') ++at;
        auto const end = line.find(' ', at);
        if (at < line.size()) words.push_back(line.substr(at, end == std::string_view::npos ? end : end - at));
        at = end == std::string_view::npos ? line.size() : end;
    }
    return words;
}

// "N files, X bytes uncompressed, Y bytes compressed:  Z%"
bool read_totals(std::string_view text, std::uint64_t bound, ZipDeclared& declared) {
    while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    auto const words = words_of(text);
    std::uint64_t entries = 0;
    if (words.size() < 5 || (words[1] != "files," && words[1] != "file,") || words[3] != "bytes" ||
        !read_number(words[0], entries) || !read_number(words[2], declared.total))
        return false;
    return entries <= MAX_ZIP_ENTRIES && declared.total <= bound;
}

// One line per entry, "-rw-r--r--  3.0 unx  1234 tx defN 24-Jan-01 12:00 name":
// the fourth word is the unpacked size, and the fifth word's first letter is
// upper case for an encrypted entry.
bool read_entries(std::string_view text, ZipDeclared& declared) {
    std::uint64_t lines = 0;
    while (!text.empty()) {
        auto const end = text.find('\n');
        auto const line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty()) continue;
        if (++lines > MAX_ZIP_ENTRIES) return false;
        auto const words = words_of(line);
        std::uint64_t size = 0;
        if (words.size() < 9 || words[4].size() != 2 || !read_number(words[3], size)) return false;
        if (words[4][0] != 't' && words[4][0] != 'b') return false;
        declared.largest = std::max(declared.largest, size);
    }
    return declared.largest <= declared.total;
}

}  // namespace

Result<std::optional<ZipDeclared>> read_zip_listing(std::filesystem::path const& archive, std::uint64_t bound) {
    ZipDeclared declared;
    // The totals first: they cost one line however many entries there are.
    auto totals = listing(archive, "-t");
    if (!totals) return totals.error();
    if (!*totals || !read_totals(**totals, bound, declared)) return std::optional<ZipDeclared>();
    // The short form with header and totals negated: one line per entry.
    auto entries = listing(archive, "-s-h-t");
    if (!entries) return entries.error();
    if (!*entries || !read_entries(**entries, declared)) return std::optional<ZipDeclared>();
    return std::optional<ZipDeclared>(declared);
}

}  // namespace talvern
