#include "update/find_app.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "support/utf8.hpp"

namespace talvern {
namespace {

bool is_real_folder(std::filesystem::path const& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The part after the last ".", unless that "." opens the name.
bool has_app_extension(std::string_view name) {
    auto const dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    auto const extension = name.substr(dot + 1);
    return is_valid_utf8(extension) && extension == "app";
}

// One folder being listed; the walk keeps them on a stack of its own.
struct Level {
    std::filesystem::path folder;
    std::unique_ptr<DIR, int (*)(DIR*)> dir;
};

std::optional<Level> open_level(std::filesystem::path const& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return std::nullopt;
    return Level{folder, {dir, ::closedir}};
}

}  // namespace

std::optional<std::filesystem::path> find_app(std::filesystem::path const& folder) {
    if (is_real_folder(folder / "TALVERN.app")) return folder / "TALVERN.app";
    std::vector<Level> stack;
    if (auto level = open_level(folder)) stack.push_back(std::move(*level));
    while (!stack.empty()) {
        Level& level = stack.back();
        dirent* entry = ::readdir(level.dir.get());
        if (!entry) {
            stack.pop_back();
            continue;
        }
        std::string_view const name = entry->d_name;
        if (name == "." || name == "..") continue;
        auto path = level.folder / std::string(name);
        if (has_app_extension(name)) return path;
        if (!is_real_folder(path)) continue;
        if (is_real_folder(path / "TALVERN.app")) return path / "TALVERN.app";
        if (auto next = open_level(path)) stack.push_back(std::move(*next));
    }
    return std::nullopt;
}

}  // namespace talvern
