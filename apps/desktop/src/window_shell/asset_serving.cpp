#include "window_shell/asset_serving.hpp"

namespace talvern::window_shell {

Result<ServedAsset> serve_asset(AssetTable const&, std::optional<std::string_view>, std::string_view) {
    return fail("asset serving is not built yet");
}
std::string media_type_of(std::span<std::uint8_t const>, std::string_view) { return "application/octet-stream"; }
std::string fresh_nonce() { return "0"; }

}  // namespace talvern::window_shell
