#include "support/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <random>
#include <vector>

#include "support/fd_io.hpp"
#include "support/os_error.hpp"
#include "support/unique_fd.hpp"

namespace talvern {

Result<std::string> read_whole(std::filesystem::path const& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return last_os_error();
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return last_os_error();
    if (S_ISDIR(st.st_mode)) return os_error(EISDIR);
    std::string out;
    if (st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        auto got = read_full(fd.get(), buffer, sizeof buffer);
        if (!got) return got.error();
        out.append(buffer, *got);
        if (*got < sizeof buffer) return out;
    }
}

Result<void> write_whole(std::filesystem::path const& path, std::string_view bytes) {
    // The target's own open reports a missing or unusable folder the way a
    // direct write would, before any temporary file is made.
    auto const folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return last_os_error();
    if (!S_ISDIR(st.st_mode)) return os_error(ENOTDIR);
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return os_error(EISDIR);

    std::random_device random;
    std::filesystem::path temp;
    UniqueFd fd;
    for (int attempt = 0; attempt < 16 && !fd; ++attempt) {
        temp = folder / ("." + path.filename().string() + ".tmp-" + std::to_string(random()));
        fd = UniqueFd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!fd && errno != EEXIST) return last_os_error();
    }
    if (!fd) return last_os_error();
    auto cleanup = [&](Error error) {
        ::unlink(temp.c_str());
        return error;
    };
    if (auto written = write_full(fd.get(), bytes); !written) return cleanup(written.error());
    if (::fsync(fd.get()) != 0) return cleanup(last_os_error());
    if (fd.reset() != 0) return cleanup(last_os_error());
    if (::rename(temp.c_str(), path.c_str()) != 0) return cleanup(last_os_error());
    return {};
}

bool remove_tree(std::filesystem::path const& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    if (!S_ISDIR(st.st_mode)) return ::unlink(path.c_str()) == 0;
    bool whole = true;
    // Folders in the order met; removed in reverse, so each after its content.
    std::vector<std::filesystem::path> folders{path};
    for (std::size_t next = 0; next < folders.size(); ++next) {
        std::vector<std::filesystem::path> found;
        {
            DIR* dir = ::opendir(folders[next].c_str());
            if (!dir) {
                whole = false;
                continue;
            }
            std::unique_ptr<DIR, int (*)(DIR*)> owned(dir, ::closedir);
            while (dirent* entry = ::readdir(dir)) {
                std::string_view const name = entry->d_name;
                if (name != "." && name != "..") found.push_back(folders[next] / std::string(name));
            }
        }
        for (auto& entry : found) {
            if (::lstat(entry.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                folders.push_back(std::move(entry));
            else if (::unlink(entry.c_str()) != 0 && errno != ENOENT)
                whole = false;
        }
    }
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder)
        if (::rmdir(folder->c_str()) != 0 && errno != ENOENT) whole = false;
    return whole;
}

Result<void> make_folders(std::filesystem::path const& path) {
    if (path.empty()) return {};
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) return os_error(ec.value());
    return {};
}

}  // namespace talvern
