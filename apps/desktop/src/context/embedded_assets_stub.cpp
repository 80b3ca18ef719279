#include "context/embedded_assets.hpp"

// FIXME: stands in until the generated table is wired into the build.
namespace talvern {
window_shell::AssetTable embedded_asset_table() { return {}; }
window_shell::Icon default_window_icon() { return {}; }
}  // namespace talvern
