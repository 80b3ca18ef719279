#include "support/json.hpp"

namespace talvern {

std::string to_compact(Json const& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string to_compact(OrderedJson const& value) {
    return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

Result<Json> parse_json(std::string_view text) {
    // The reader would skip a byte-order mark; only white space may come first.
    if (text.starts_with("\xEF\xBB\xBF")) return Error{"a byte-order mark stands before the JSON value"};
    try {
        return Json::parse(text);
    } catch (Json::exception const& e) {
        return Error{e.what()};
    }
}

}  // namespace talvern
