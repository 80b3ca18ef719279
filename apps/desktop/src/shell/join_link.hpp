#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "support/json.hpp"
#include "support/result.hpp"

namespace talvern {

struct JoinRecord {
    std::string desk;
    std::string handle;
    std::string invite;
};

// Reads a join link without touching any file; nothing when the text is blank.
std::optional<JoinRecord> parse_join_url(std::string_view link);
// join.json's bytes: the record with keys desk, handle, invite and a newline.
std::string join_json(JoinRecord const& record);

// Writes desk.json when the link names a desk and join.json when it sets any
// field. Never fails; write failures are passed over.
void apply_join_url(std::string_view link);
// The same, failing with the first folder or write error; a failure in one
// file does not stop the other.
Result<void> store_join_url(std::string_view link);
// The value join.json holds, handed over once: the file is deleted before
// its text is parsed. A file that cannot be read as a stored file stays.
std::optional<Json> take_join();

}  // namespace talvern
