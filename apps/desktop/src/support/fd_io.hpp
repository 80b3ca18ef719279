#pragma once
#include <cstddef>
#include <string_view>

#include "support/result.hpp"

namespace talvern {

// Reads into the caller's block until it is full or the file ends; answers the
// bytes read, fewer than `size` only at the end. Interrupted reads are retried.
Result<std::size_t> read_full(int fd, char* block, std::size_t size);
// Writes all of `bytes`, going on after short and interrupted writes.
Result<void> write_full(int fd, std::string_view bytes);

}  // namespace talvern
