#pragma once
#include <filesystem>
#include <optional>

namespace talvern {

// Depth first: a folder's own "TALVERN.app" folder before its entries, then the
// entries in listing order, the first named "*.app" (file or folder) winning.
// Links are never followed into folders, so the walk ends within the tree.
std::optional<std::filesystem::path> find_app(std::filesystem::path const& folder);

}  // namespace talvern
