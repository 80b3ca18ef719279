#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"
#include "window_shell/asset_table.hpp"
#include "window_shell/wire.hpp"

namespace talvern::window_shell {

// "app://localhost/" + path for an application path, the address unchanged
// for an http(s) address.
std::string start_address(std::string_view start_page);

// Pages write these where a fresh nonce belongs.
inline constexpr std::string_view SCRIPT_NONCE_PLACEHOLDER = "__WINDOW_SHELL_SCRIPT_NONCE__";
inline constexpr std::string_view STYLE_NONCE_PLACEHOLDER = "__WINDOW_SHELL_STYLE_NONCE__";

struct ServedAsset {
    int status = 200;
    std::string key;         // the table key that was served
    std::string media_type;  // e.g. "text/html", "video/mp4"
    std::vector<std::uint8_t> body;
    std::optional<std::string> content_security_policy;  // HTML pages only
};

// Answers one request of the page scheme: path handling and fallbacks, then,
// for HTML, the policy completed with fresh nonces and the table's hashes.
// `policy` is the configured policy text (absent: HTML goes out without one
// unless nonces or hashes create directives). Fails with the shell's text
// when no fallback is found.
Result<ServedAsset> serve_asset(AssetTable const& table, std::optional<std::string_view> policy,
                                std::string_view request_path);

// The media type of a body, from its content first and then from the
// extension of the path asked for.
std::string media_type_of(std::span<std::uint8_t const> body, std::string_view path);

// 8 bytes of the operating system's random source as one decimal u64.
std::string fresh_nonce();

}  // namespace talvern::window_shell
