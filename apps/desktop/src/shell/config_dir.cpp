/*
 * Holds the configuration folder, which may be set once, with a HOME-based default, and reads
 * stored files under size, encoding and nesting limits.
 */
#include "shell/config_dir.hpp"

#include <cstdlib>

#include "support/files.hpp"
#include "support/json_text.hpp"
#include "support/utf8.hpp"
#include "support/version.hpp"
#include "window_shell/call_path.hpp"

namespace talvern {

ConfigDirCell CONFIG_DIR;

// States: 0 unset, 1 being written, 2 ready. Only the caller that moves 0 to 1 writes value_, and
// the release store of 2 publishes it, so get never sees a half-written path; any later set
// returns false.
bool ConfigDirCell::set(std::filesystem::path folder) {
    int expected = 0;
    if (!state_.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) return false;
    value_ = std::move(folder);
    state_.store(2, std::memory_order_release);
    return true;
}

std::filesystem::path const* ConfigDirCell::get() const {
    // During a write this gives nullptr, so config_dir falls back to the default.
    return state_.load(std::memory_order_acquire) == 2 ? &value_ : nullptr;
}

std::filesystem::path config_dir() {
    if (auto const* set = CONFIG_DIR.get()) return *set;
    char const* home = std::getenv("HOME");
    // Without a usable HOME the folder is relative to the working folder, "./.config/" plus the
    // identifier.
    std::filesystem::path base = home && is_valid_utf8(home) ? std::filesystem::path(home) : std::filesystem::path(".");
    return base / ".config" / APP_IDENTIFIER;
}

Result<std::string> read_stored_file(std::filesystem::path const& path) {
    auto text = read_regular_file(path, STORED_FILE_LIMIT);
    if (!text) return text.error();
    if (!is_valid_utf8(*text)) return fail("not valid UTF-8");
    // Checked on the text, before parsing, so that neither the reader nor
    // the writer of the value goes deeper than this.
    if (nested_deeper_than(*text, window_shell::ARGS_DEPTH_LIMIT)) return fail("nested too deep");
    return text;
}

}  // namespace talvern
