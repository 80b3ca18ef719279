#pragma once
#include <atomic>
#include <filesystem>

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

}  // namespace talvern
