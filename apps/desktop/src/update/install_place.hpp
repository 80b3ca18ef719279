#pragma once
#include <chrono>
#include <filesystem>
#include <string_view>

#include "support/result.hpp"
#include "update/install_room.hpp"

namespace talvern {

// How a checked bundle is put in place.
struct Placing {
    std::string_view identity;  // whose seal the copy must carry
    std::chrono::milliseconds copy_timeout;
    std::chrono::milliseconds hold_timeout;  // the wait for another install
    Room needed;                             // what the copy makes
};

// Holds the install path for this install alone, first puts back an old
// install that a cut-short swap left aside, then copies the checked bundle
// to a hidden sibling of the install path, checks the copy there and only
// then puts it in the install path's place by rename. Any failure leaves
// what stood at the install path as it was and removes the sibling. The
// sibling is held while the run goes on, and siblings of earlier runs that
// no run holds are cleared first. Only where the parent refuses the user a
// new entry is what stands at the install path replaced in place, when it is
// a folder of the user's that can be emptied whole and the disk has room for
// the copy, and the copy checked there; a copy in place that stops part way
// or fails its check is removed.
Result<void> put_in_place(std::filesystem::path const& bundle, std::filesystem::path const& install_path,
                          Placing const& how);

}  // namespace talvern
