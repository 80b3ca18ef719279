#include "support/json.hpp"

#include "support/json_text.hpp"

namespace talvern {

std::string to_compact(Json const& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string to_compact(OrderedJson const& value) {
    return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

Result<Json> parse_json(std::string_view text) {
    // The reader would skip a byte-order mark; only white space may come first.
    if (text.starts_with("\xEF\xBB\xBF")) return Error{"a byte-order mark stands before the JSON value"};
    // The reader takes a NUL byte for the end of the text and would read a
    // value from what comes before it; inside a string it refuses one itself.
    if (auto const nul = nul_outside_string(text))
        return Error{"a NUL byte stands outside a string at byte " + std::to_string(*nul + 1)};
    try {
        return Json::parse(text);
    } catch (Json::exception const& e) {
        return Error{e.what()};
    }
}

}  // namespace talvern
