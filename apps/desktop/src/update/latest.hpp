#pragma once
#include <optional>
#include <string>

namespace talvern {

// The release record the update feed names.
struct Latest {
    std::string version;
    std::string url;
    std::optional<std::string> notes;
};

}  // namespace talvern
