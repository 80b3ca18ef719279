#pragma once
#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "support/result.hpp"
#include "support/unique_fd.hpp"

namespace talvern {

Result<std::string> read_whole(std::filesystem::path const& path);

// What stands at the path (links followed), opened for reading without
// blocking, so that a pipe without a writer cannot hold the caller, and its
// status, for the caller to check that it is a regular file before reading
// anything: a pipe or a device would block or never end.
struct OpenedFile {
    UniqueFd fd;
    struct stat status {};
};
Result<OpenedFile> open_to_read(std::filesystem::path const& path);
// The whole of a regular file (a link to one included) of at most `limit`
// bytes. What is no regular file fails at once, and a bigger file fails
// rather than being cut short.
Result<std::string> read_regular_file(std::filesystem::path const& path, std::size_t limit);
// Replaces the file atomically: a temporary file in the same folder, then a
// rename, so that a crash never leaves half a file. New files get 666 less
// the file-creation mask.
Result<void> write_whole(std::filesystem::path const& path, std::string_view bytes);
// Creates the folder with all its parents (777 less the mask); an existing
// folder is no failure.
Result<void> make_folders(std::filesystem::path const& path);
// Removes what stands at the path (a link itself, never its target) with
// everything under it, going on past entries that cannot be removed; the
// user's own folders without read, write or search permission are opened up
// first. True when nothing is left. Walks by open folders, never more than
// two below the top, so neither its memory nor its paths grow with the
// tree's depth.
bool remove_tree(std::filesystem::path const& path);
// The folder `name` in the folder open at `at`, never reached through a
// link; the user's own folder is opened up first, as remove_tree does.
UniqueFd open_folder_at(int at, char const* name);
// Empties the folder open at `folder` as remove_tree does, so that a folder
// checked through its handle is the one emptied. True when it is empty.
bool empty_open_folder(int folder);

}  // namespace talvern
