#pragma once
#include <string>

#include "support/result.hpp"

namespace talvern {

// "<the system's message> (os error <number>)", e.g. "No such file or directory (os error 2)".
std::string os_error_text(int errnum);
Error os_error(int errnum);
// The error of the last failed system call (errno).
Error last_os_error();

}  // namespace talvern
