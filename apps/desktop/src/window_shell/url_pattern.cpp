#include "window_shell/url_pattern.hpp"

namespace talvern::window_shell {

bool ComponentPattern::matches(std::string_view) const { return false; }
bool UrlPattern::matches(Url const&) const { return false; }
Result<UrlPattern> parse_url_pattern(std::string_view) { return fail("URL patterns are not built yet"); }
bool LabelPattern::matches(std::string_view label) const { return label == text; }
Result<LabelPattern> parse_label_pattern(std::string_view text) { return LabelPattern{std::string(text)}; }

}  // namespace talvern::window_shell
