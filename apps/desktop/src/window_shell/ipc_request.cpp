/*
 * Reads one call as the shell receives it: the command from its address, the arguments from a
 * base64 header, and the caller's kind from its Origin header. call_arguments checks the encoded
 * length, decodes, checks the decoded length, then the nesting depth for JSON; each failure
 * carries the text the call is rejected with.
 */
#include "window_shell/ipc_request.hpp"

#include <cstdint>

#include "support/percent.hpp"
#include "support/white_space.hpp"

namespace talvern::window_shell {

std::optional<IpcAddress> parse_ipc_address(std::string_view uri) {
    std::string const prefix = std::string(IPC_SCHEME) + "://" + std::string(PAGE_HOST) + "/";
    if (!uri.starts_with(prefix)) return std::nullopt;
    uri.remove_prefix(prefix.size());
    IpcAddress address;
    // The query is cut before the fragment, so raw is set only when the whole query is exactly
    // "body=raw"; "?body=raw#x" leaves it false.
    if (auto const q = uri.find('?'); q != std::string_view::npos) {
        address.raw = uri.substr(q + 1) == "body=raw";
        uri = uri.substr(0, q);
    }
    if (auto const hash = uri.find('#'); hash != std::string_view::npos) uri = uri.substr(0, hash);
    address.command = percent_decode_bytes(uri);
    return address;
}

std::string body_refused_text() {
    return "the shell reads no call's body: the arguments go in the " + std::string(ARGS_HEADER) + " header";
}

namespace {

int base64_digit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

Result<std::string> base64_decode(std::string_view text) {
    Error const bad = fail("the arguments of the call are not base64");
    // Only whole four-character groups are read; an empty value decodes to an empty string.
    if (text.size() % 4 != 0) return bad;
    std::size_t pad = 0;
    while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t bits = 0;
    // Padding is left out of the loop, so an "=" anywhere else fails as a non-digit.
    for (std::size_t i = 0; i < text.size() - pad; ++i) {
        int const d = base64_digit(text[i]);
        if (d < 0) return bad;
        bits = (bits << 6) | static_cast<std::uint32_t>(d);
        if (i % 4 == 3) {
            out.push_back(static_cast<char>(bits >> 16));
            out.push_back(static_cast<char>(bits >> 8));
            out.push_back(static_cast<char>(bits));
            bits = 0;
        }
    }
    // Leftover digits: two carry 12 bits, giving one byte after dropping 4; three carry 18, giving
    // two bytes after dropping 2. "TQ==" gives 19<<6|16 = 1232, and 1232>>4 = 77, "M".
    if (pad == 2) out.push_back(static_cast<char>(bits >> 4));
    if (pad == 1) {
        out.push_back(static_cast<char>(bits >> 10));
        out.push_back(static_cast<char>(bits >> 2));
    }
    return out;
}

}  // namespace

Result<std::string> call_arguments(std::string_view header, bool raw) {
    std::string const too_large = "the body of the call is larger than " + std::to_string(CALL_BODY_LIMIT) + " bytes";
    // Four characters carry three bytes: a longer value cannot fit.
    if (header.size() > (CALL_BODY_LIMIT + 2) / 3 * 4) return fail(too_large);
    auto decoded = base64_decode(header);
    if (!decoded) return decoded;
    if (decoded->size() > CALL_BODY_LIMIT) return fail(too_large);
    // Raw bytes skip the depth check.
    if (!raw && nested_deeper_than(*decoded, ARGS_DEPTH_LIMIT))
        return fail("the arguments of the call are nested more than " + std::to_string(ARGS_DEPTH_LIMIT) +
                    " levels deep");
    return decoded;
}

bool nested_deeper_than(std::string_view json, std::size_t limit) {
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    // Brackets inside strings are not counted, escaped quotes included, and a closer at depth 0 is
    // ignored; validity is never checked. With limit 2, "[[[" returns true at the third bracket.
    for (char const c : json) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

std::optional<Caller> classify_origin(std::string_view header) {
    header = trim_white_space(header);
    auto const sep = header.find("://");
    if (header.empty() || header == "null" || sep == std::string_view::npos || sep == 0) return std::nullopt;
    // An origin is scheme, host and port only.
    if (header.find_first_of("/?#", sep + 3) != std::string_view::npos) return std::nullopt;
    std::string_view const scheme = header.substr(0, sep);
    std::string_view const host = header.substr(sep + 3);
    if (host.empty()) return std::nullopt;
    Caller caller;
    caller.origin = std::string(header);
    // Host here includes any port and is compared exactly, so the page host with a port counts as
    // remote.
    bool const own = (scheme == PAGE_SCHEME || scheme == IPC_SCHEME) && host == PAGE_HOST;
    caller.kind = own ? Origin::local : Origin::remote;
    return caller;
}

}  // namespace talvern::window_shell
