#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "support/json.hpp"
#include "support/result.hpp"

namespace talvern {

// {"lines":[...]}: the last `n` lines of the host log (80 when absent, held
// to 1..400), oldest first. A log that cannot be found gives no lines; one
// that cannot be read, or is not valid UTF-8, fails with the reason.
Result<Json> host_log_tail(std::optional<std::uint64_t> n);

// The last `count` lines of `text`, oldest first, without their LF or CR LF ends.
std::vector<std::string_view> last_lines(std::string_view text, std::size_t count);

}  // namespace talvern
