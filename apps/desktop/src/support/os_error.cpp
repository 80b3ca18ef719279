#include "support/os_error.hpp"

#include <cerrno>
#include <cstring>

namespace talvern {

std::string os_error_text(int errnum) {
    char buffer[256] = {};
    // The GNU strerror_r may return a static string instead of filling the buffer.
    char const* text = strerror_r(errnum, buffer, sizeof buffer);
    std::string out(text);
    out.append(" (os error ").append(std::to_string(errnum)).append(")");
    return out;
}

Error os_error(int errnum) { return Error{os_error_text(errnum)}; }

Error last_os_error() { return os_error(errno); }

}  // namespace talvern
