#pragma once
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <string>

#include "support/result.hpp"

namespace talvern {

// Set once, by the setup hook, to the folder the window shell reports.
// Safe to read from any thread: readers see it unset or final.
class ConfigDirCell {
public:
    // Answers false when it was set already; the first value stays.
    bool set(std::filesystem::path folder);
    std::filesystem::path const* get() const;

private:
    std::filesystem::path value_;
    std::atomic<int> state_{0};  // 0 unset, 1 being set, 2 set
};

extern ConfigDirCell CONFIG_DIR;

// The per-user configuration folder: CONFIG_DIR, or HOME (else ".") joined
// with ".config" and APP_IDENTIFIER. Never creates anything.
std::filesystem::path config_dir();

// desk.json holds an address and join.json a short record: a file past a
// few MiB is none of ours.
inline constexpr std::size_t STORED_FILE_LIMIT = std::size_t{4} << 20;

// The text of a file the application keeps in its folder (desk.json,
// join.json), read only when it is a regular file (a link to one included)
// of at most STORED_FILE_LIMIT bytes, valid UTF-8, and nested no deeper than
// call arguments may be, since its value is copied and written to the page.
// Anything else fails at once, as an unreadable file.
Result<std::string> read_stored_file(std::filesystem::path const& path);

}  // namespace talvern
