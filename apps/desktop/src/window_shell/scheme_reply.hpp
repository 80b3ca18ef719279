#pragma once
// Answers to requests of the shell's own schemes; seen only by the shell's sources.
#include <webkit/webkit.h>

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace talvern::window_shell {

void fail_request(WebKitURISchemeRequest* request, std::string const& text, int code = G_IO_ERROR_FAILED);

void finish(WebKitURISchemeRequest* request, int status, std::string_view media_type, std::string body,
            std::vector<std::pair<std::string, std::string>> const& headers);

// Nothing thrown may leave a GTK or WebKit callback: runs the work and gives
// back the text of whatever it threw.
std::optional<std::string> thrown_by(auto&& work, std::string_view otherwise) {
    try {
        work();
        return std::nullopt;
    } catch (std::exception const& e) {
        return std::string(e.what());
    } catch (...) {
        return std::string(otherwise);
    }
}

}  // namespace talvern::window_shell
