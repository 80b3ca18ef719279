#include "host/product_folders.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "host/product_root.hpp"
#include "support/files.hpp"
#include "support/process.hpp"
#include "support/utf8.hpp"

namespace talvern {
namespace {

enum class Base { product_root, home };

struct Folder {
    std::string_view id;
    Base base;
    std::string_view relative;  // empty: the base itself
};

constexpr Folder FOLDERS[] = {
    {"product", Base::product_root, ""},
    {"var", Base::product_root, "var"},
    {"logs", Base::product_root, HOST_LOG_FOLDER},
    {"cuts", Base::product_root, "var/cuts"},
    {"tapes", Base::product_root, "var/tapes"},
    {"uploads", Base::product_root, "var/uploads"},
    {"kernel", Base::home, "xqr/kernel/media"},
    {"downloads", Base::home, "Downloads"},
    {"stt-cache", Base::home, ".cache/whisper-cpp"},
};

// The folder opener of the desktop: a file manager window for a folder.
constexpr char const* FOLDER_OPENER = "xdg-open";

std::string home_folder() {
    char const* home = std::getenv("HOME");
    if (!home || !is_valid_utf8(home)) return {};
    return home;
}

}  // namespace

Result<Json> open_folder(std::string_view id) {
    auto const root = product_root();
    auto const home = home_folder();

    Folder const* folder = nullptr;
    for (auto const& entry : FOLDERS)
        if (entry.id == id) folder = &entry;
    if (!folder) return Json{{"error", "unknown folder"}, {"ok", false}};

    std::filesystem::path const base = folder->base == Base::home ? std::filesystem::path(home) : root;
    auto const path = folder->relative.empty() ? base : join_path(base, folder->relative);

    // Whatever already stands at the path (a folder, a file, a link) is left alone.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // A folder that cannot be made is still handed to the opener.
        [[maybe_unused]] auto const made = make_folders(path);
    }

    // Absolute, so that a root or home that begins with "-" is never taken for
    // one of the opener's options. Where the working folder cannot be named
    // (it was removed), the path goes as built, "./" before a leading "-".
    auto handed = path;
    if (!path.is_absolute()) {
        std::error_code ec;
        auto const here = std::filesystem::current_path(ec);
        if (!ec)
            handed = path.empty() ? here : join_path(here, path.string());
        else if (path.string().starts_with('-'))
            handed = join_path(".", path.string());
    }
    // Started, not waited for: with no desktop named, xdg-open runs the file
    // manager in the foreground for as long as it stays open. The opener is
    // never the application's child, so it never lingers as its zombie.
    auto opened = spawn_detached({.program = FOLDER_OPENER, .args = {handed.string()}});
    if (!opened) return opened.error();
    return Json{{"ok", true}, {"path", utf8_lossy(path.string())}};
}

}  // namespace talvern
