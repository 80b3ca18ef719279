/*
 * Loops over read and write until the block is full or all bytes are out, retrying on EINTR.
 */
#include "support/fd_io.hpp"

#include <unistd.h>

#include <cerrno>

#include "support/os_error.hpp"

namespace talvern {

Result<std::size_t> read_full(int fd, char* block, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t const got = ::read(fd, block + done, size - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            // An error after some bytes were read answers only the error, and the count so far is
            // lost.
            return last_os_error();
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

Result<void> write_full(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t const put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0) {
            if (errno == EINTR) continue;
            return last_os_error();
        }
        // A short write leaves the rest in bytes for the next pass.
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return {};
}

}  // namespace talvern
