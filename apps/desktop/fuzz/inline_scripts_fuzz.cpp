// The scanner never reads past its input, finds no more scripts than there
// are "<script" openings, and hands back text without carriage returns.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "context/inline_scripts.hpp"
#include "support/ascii.hpp"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string_view const html(reinterpret_cast<char const*>(data), size);
    auto const scripts = talvern::inline_scripts(html);
    std::size_t openings = 0;
    for (std::size_t i = 0; i + 7 <= html.size(); ++i) {
        if (talvern::ascii_lowered(html.substr(i, 7)) == "<script") ++openings;
    }
    if (scripts.size() > openings) std::abort();
    std::size_t total = 0;
    for (auto const& s : scripts) {
        if (s.find('\r') != std::string::npos) std::abort();
        total += s.size();
    }
    if (total > html.size()) std::abort();
    return 0;
}
