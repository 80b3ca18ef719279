#include "support/json.hpp"

namespace talvern {

std::string to_compact(Json const& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string to_compact(OrderedJson const& value) {
    return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

Result<Json> parse_json(std::string_view text) {
    try {
        return Json::parse(text);
    } catch (Json::exception const& e) {
        return Error{e.what()};
    }
}

}  // namespace talvern
