#pragma once
#include "window_shell/asset_table.hpp"
#include "window_shell/context_records.hpp"

namespace talvern {

// The pages and media of dist/, generated when the application is built.
window_shell::AssetTable embedded_asset_table();
// The default window icon: "/brand/app-icon-32.png" decoded at build time.
window_shell::Icon default_window_icon();

}  // namespace talvern
