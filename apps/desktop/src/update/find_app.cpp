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

// One folder's entry names in listing order, read whole and closed again, so
// the walk holds no descriptor per level and its depth is bounded by memory
// only. Entries that cannot be read while listing are skipped.
struct Level {
    std::filesystem::path folder;
    std::vector<std::string> names;
    std::size_t next = 0;
};

std::optional<Level> list_level(std::filesystem::path const& folder) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) return std::nullopt;
    Level level{folder, {}, 0};
    while (dirent* entry = ::readdir(dir.get())) {
        std::string_view const name = entry->d_name;
        if (name != "." && name != "..") level.names.emplace_back(name);
    }
    return level;
}

}  // namespace

std::optional<std::filesystem::path> find_app(std::filesystem::path const& folder) {
    if (is_real_folder(folder / "TALVERN.app")) return folder / "TALVERN.app";
    std::vector<Level> stack;
    if (auto level = list_level(folder)) stack.push_back(std::move(*level));
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next == level.names.size()) {
            stack.pop_back();
            continue;
        }
        std::string const& name = level.names[level.next++];
        auto path = level.folder / name;
        if (has_app_extension(name)) return path;
        if (!is_real_folder(path)) continue;
        if (is_real_folder(path / "TALVERN.app")) return path / "TALVERN.app";
        if (auto next = list_level(path)) stack.push_back(std::move(*next));
    }
    return std::nullopt;
}

}  // namespace talvern
