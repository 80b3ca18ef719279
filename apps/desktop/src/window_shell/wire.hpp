#pragma once
// What page script and the shell share on the wire: the schemes, the pages'
// host and origin, and how a call carries its arguments. The bridge script's
// literals are filled from these.
#include <array>
#include <cstddef>
#include <string_view>

namespace talvern::window_shell {

namespace wire {

// The parts joined into one constant text.
template <std::string_view const&... Parts>
struct Joined {
    static constexpr auto text = [] {
        std::array<char, (Parts.size() + ... + 0)> out{};
        std::size_t at = 0;
        for (std::string_view part : {Parts...})
            for (char c : part) out[at++] = c;
        return out;
    }();
    static constexpr std::string_view view{text.data(), text.size()};
};

inline constexpr std::string_view SEPARATOR = "://";
inline constexpr std::string_view SLASH = "/";

}  // namespace wire

// The shell's scheme for embedded pages, its scheme for calls, and the one
// host both use.
inline constexpr std::string_view PAGE_SCHEME = "app";
inline constexpr std::string_view IPC_SCHEME = "ipc";
inline constexpr std::string_view PAGE_HOST = "localhost";

// "app://localhost", the embedded pages' origin.
inline constexpr std::string_view PAGE_ORIGIN = wire::Joined<PAGE_SCHEME, wire::SEPARATOR, PAGE_HOST>::view;
// "ipc://localhost/", followed by a call's command name.
inline constexpr std::string_view CALL_PREFIX = wire::Joined<IPC_SCHEME, wire::SEPARATOR, PAGE_HOST, wire::SLASH>::view;

// The query of a call whose arguments are raw bytes, not JSON text.
inline constexpr std::string_view RAW_MARKER = "body=raw";

// A call carries its arguments in this header, as base64 of the JSON text
// (or of the raw bytes), never in its body: the engine's body reader faults
// on a body it holds as a Blob or File, and the headers cannot tell such a
// body from a string, so the shell reads no call's body at all.
inline constexpr std::string_view ARGS_HEADER = "X-Window-Shell-Args";

}  // namespace talvern::window_shell
