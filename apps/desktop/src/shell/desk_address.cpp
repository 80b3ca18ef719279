/*
 * Keeps the desk address in desk.json in the configuration folder. Reads fall back to DEFAULT_DESK
 * on any failure, and writes clean the address first, then store it as one compact JSON object.
 */
#include "shell/desk_address.hpp"

#include "shell/config_dir.hpp"
#include "support/files.hpp"
#include "support/json.hpp"
#include "support/white_space.hpp"

namespace talvern {

std::string clean_desk_address(std::string_view url) {
    return std::string(strip_trailing_slashes(trim_white_space(url)));
}

std::string desk_json(std::string_view url) { return to_compact(Json{{"url", url}}) + "\n"; }

std::string get_desk_url() {
    auto text = read_stored_file(config_dir() / "desk.json");
    if (!text) return std::string(DEFAULT_DESK);
    auto value = parse_json(*text);
    if (!value || !value->is_object()) return std::string(DEFAULT_DESK);
    auto const url = value->find("url");
    if (url == value->end() || !url->is_string()) return std::string(DEFAULT_DESK);
    auto clean = clean_desk_address(url->get_ref<std::string const&>());
    return clean.empty() ? std::string(DEFAULT_DESK) : clean;
}

Result<std::string> set_desk_url(std::string_view url) {
    if (auto made = make_folders(config_dir()); !made) return made.error();
    auto clean = clean_desk_address(url);
    if (auto written = write_whole(config_dir() / "desk.json", desk_json(clean)); !written) return written.error();
    return clean;
}

}  // namespace talvern
