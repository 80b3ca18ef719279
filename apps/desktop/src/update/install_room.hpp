#pragma once
#include <cstdint>
#include <filesystem>

namespace talvern {

// What a copy makes: its bytes and its entries (files, folders and links).
struct Room {
    std::uint64_t bytes = 0;
    std::uint64_t entries = 0;
};

// Whether a copy into `install_path` can take the place of what stands
// there, where nothing can be made beside it: removing it must clear the way
// whole, since it cannot be put back. The install path holds nothing, or a
// real folder of the user's own (only the owner may set its mode and times,
// as the copy does) whose folders are all the user's own, on its file
// system, so that it can be emptied; and that file system has room for
// `needed`, with a margin for blocks and the file system's own records,
// counting what removing the old install frees. Where any of it cannot be
// told, the copy cannot take its place.
bool copy_can_take_place(Room const& needed, std::filesystem::path const& install_path);

}  // namespace talvern
