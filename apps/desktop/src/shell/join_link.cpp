/*
 * Turns a join link into a JoinRecord and stores it as desk.json and join.json in the
 * configuration folder. take_join later hands join.json's value over once, deleting the file.
 * parse_join_url touches nothing on disk; store_join_url goes through it and a write helper that
 * creates the folder before each file.
 */
#include "shell/join_link.hpp"

#include <unistd.h>

#include "shell/config_dir.hpp"
#include "shell/desk_address.hpp"
#include "support/files.hpp"
#include "support/percent.hpp"
#include "support/utf8.hpp"
#include "support/white_space.hpp"

namespace talvern {

namespace {
constexpr std::string_view JOIN_LINK_PREFIX = "talvern://join";
}

std::optional<JoinRecord> parse_join_url(std::string_view link) {
    // Opened URLs reach us as text that may not be valid UTF-8.
    std::string const text = utf8_lossy(link);
    std::string_view rest = trim_white_space(text);
    if (rest.empty()) return std::nullopt;
    // The prefix is optional, since any text is searched for '?'. Text without a '?' gives an
    // empty record rather than nothing.
    if (rest.starts_with(JOIN_LINK_PREFIX)) rest.remove_prefix(JOIN_LINK_PREFIX.size());
    auto const question = rest.find('?');
    std::string_view query = question == std::string_view::npos ? std::string_view() : rest.substr(question + 1);

    JoinRecord record;
    for (;;) {
        auto const amp = query.find('&');
        std::string_view piece = query.substr(0, amp);
        auto const eq = piece.find('=');
        std::string_view key = piece.substr(0, eq);
        std::string_view value = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
        if (key == "desk")
            record.desk = percent_decode(value);
        else if (key == "invite" || key == "token")
            record.invite = percent_decode(value);
        else if (key == "handle")
            record.handle = percent_decode(value);
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return record;
}

std::string join_json(JoinRecord const& record) {
    OrderedJson value;
    value["desk"] = record.desk;
    value["handle"] = record.handle;
    value["invite"] = record.invite;
    return to_compact(value) + "\n";
}

Result<void> store_join_url(std::string_view link) {
    auto record = parse_join_url(link);
    if (!record) return {};
    Result<void> outcome;
    auto write = [&](char const* name, std::string const& bytes) {
        auto made = make_folders(config_dir());
        auto written = write_whole(config_dir() / name, bytes);
        // Once outcome holds an error, later failures are dropped, but the folder and the write
        // are still attempted.
        if (!outcome) return;
        if (!made)
            outcome = made;
        else if (!written)
            outcome = written;
    };
    if (!record->desk.empty()) write("desk.json", desk_json(strip_trailing_slashes(record->desk)));
    if (!record->desk.empty() || !record->handle.empty() || !record->invite.empty())
        write("join.json", join_json(*record));
    return outcome;
}

void apply_join_url(std::string_view link) { (void)store_join_url(link); }

std::optional<Json> take_join() {
    auto const path = config_dir() / "join.json";
    auto text = read_stored_file(path);
    if (!text) return std::nullopt;
    ::unlink(path.c_str());
    auto value = parse_json(*text);
    if (!value) return std::nullopt;
    return std::move(value).value();
}

}  // namespace talvern
