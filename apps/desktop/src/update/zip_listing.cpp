#include "update/zip_listing.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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

// The entry's name: what follows the eighth word and one space.
std::string_view name_of(std::string_view line) {
    std::size_t at = 0;
    for (int word = 0; word < 8; ++word) {
        while (at < line.size() && line[at] == ' ') ++at;
        while (at < line.size() && line[at] != ' ') ++at;
    }
    return at < line.size() ? line.substr(at + 1) : std::string_view();
}

// One step of a name: a folder or entry `name` in the one numbered `parent`
// (0 for the top).
struct Step {
    std::uint32_t parent;
    std::string_view name;
    bool operator==(Step const&) const = default;
};
struct StepHash {
    std::size_t operator()(Step const& step) const {
        return std::hash<std::string_view>{}(step.name) ^ (std::size_t{step.parent} * 0x9E3779B97F4A7C15u);
    }
};

// What unzip makes of the names: every folder a name passes through, and the
// entry itself. Empty entries declare nothing, so their number and depth are
// held here, before anything is written. A name is counted as written, so
// that an odd spelling ("a//b", "../a") only ever counts more. A backslash
// is a step too, in every archive: unzip makes it one in a name of an
// archive marked as made on MS-DOS, and a sealed bundle never holds one, so
// counting it always costs a release nothing.
class Made {
public:
    bool add(std::string_view name) {
        std::uint32_t parent = 0;
        std::uint64_t depth = 0;
        while (!name.empty()) {
            auto const end = name.find_first_of("/\\");
            auto const part = name.substr(0, end);
            name.remove_prefix(end == std::string_view::npos ? name.size() : end + 1);
            if (part.empty()) continue;
            if (++depth > MAX_ZIP_DEPTH) return false;
            auto const [at, added] =
                steps_.try_emplace(Step{parent, part}, static_cast<std::uint32_t>(steps_.size() + 1));
            if (steps_.size() > MAX_ZIP_ENTRIES) return false;
            parent = at->second;
        }
        return true;
    }
    std::uint64_t count() const { return steps_.size(); }

private:
    std::unordered_map<Step, std::uint32_t, StepHash> steps_;
};

// One line per entry, "-rw-r--r--  3.0 unx  1234 tx defN 24-Jan-01 12:00 name":
// the fourth word is the unpacked size, and the fifth word's first letter is
// upper case for an encrypted entry.
bool read_entries(std::string_view text, ZipDeclared& declared) {
    std::uint64_t lines = 0;
    Made made;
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
        if (!made.add(name_of(line))) return false;
        declared.largest = std::max(declared.largest, size);
    }
    declared.made = made.count();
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
