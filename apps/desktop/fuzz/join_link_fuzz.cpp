// The join-link parser on any text: it never crashes, always yields valid
// UTF-8 fields, and join.json's bytes read back as the same record.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shell/join_link.hpp"
#include "support/json.hpp"
#include "support/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string_view const link(reinterpret_cast<char const*>(data), size);
    auto record = talvern::parse_join_url(link);
    if (!record) return 0;
    for (auto const* field : {&record->desk, &record->handle, &record->invite})
        if (!talvern::is_valid_utf8(*field)) std::abort();
    std::string const bytes = talvern::join_json(*record);
    if (bytes.empty() || bytes.back() != '\n') std::abort();
    auto parsed = talvern::parse_json(bytes);
    if (!parsed || !parsed->is_object() || parsed->size() != 3) std::abort();
    if ((*parsed)["desk"] != record->desk || (*parsed)["handle"] != record->handle ||
        (*parsed)["invite"] != record->invite)
        std::abort();
    return 0;
}
