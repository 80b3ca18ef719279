#pragma once
#include <cstdint>
#include <filesystem>

namespace talvern {

// What a copy makes: its bytes and its entries (files, folders and links).
struct Room {
    std::uint64_t bytes = 0;
    std::uint64_t entries = 0;
};

// Whether the file system that a copy into `install_path` writes to has room
// for `needed`, with a margin for blocks and the file system's own records,
// counting what removing the old install there would free. Where that cannot
// be told, there is no room.
bool room_for(Room const& needed, std::filesystem::path const& install_path);

}  // namespace talvern
