#include "update/install.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "support/files.hpp"
#include "support/os_error.hpp"
#include "support/process.hpp"
#include "support/utf8.hpp"
#include "update/bundle_seal.hpp"
#include "update/find_app.hpp"
#include "update/update_feed.hpp"

namespace talvern {
namespace {

std::filesystem::path temporary_folder() {
    char const* value = std::getenv("TMPDIR");
    if (value && *value && is_valid_utf8(value)) return value;
    return "/tmp";
}

std::string path_text(std::filesystem::path const& path) { return utf8_lossy(path.string()); }

// The temporary folder is shared by every user: the work folder must be our
// own real folder, closed to everyone else, before anything lands in it.
Result<void> make_private_folder(std::filesystem::path const& folder) {
    if (auto made = make_folders(folder.parent_path()); !made) return made.error();
    bool const created = ::mkdir(folder.c_str(), 0700) == 0;
    if (!created && errno != EEXIST) return last_os_error();
    if (created && ::chmod(folder.c_str(), 0700) != 0) return last_os_error();
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return last_os_error();
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 07777) != 0700) return os_error(EACCES);
    return {};
}

// Runs a tool with the application's own streams. Answers whether it ran and
// ended well; a tool that cannot be started gives the operating system's text.
Result<bool> run_tool(std::string program, std::vector<std::string> args, std::chrono::milliseconds timeout) {
    auto status = run_to_end(Run{.program = std::move(program), .args = std::move(args), .timeout = timeout});
    if (!status) return status.error();
    return status->success();
}

}  // namespace

Result<Json> install_update(UpdateSettings const& settings) {
    auto latest = fetch_latest(settings);
    if (!latest) return latest.error();

    auto const work = temporary_folder() / "talvern-update";
    std::error_code ignored;
    std::filesystem::remove_all(work, ignored);  // a link standing there goes, not what it names
    if (auto made = make_private_folder(work); !made) return made.error();

    std::string const archive = path_text(work / "TALVERN.app.zip");
    // --url keeps an address that begins with "-" from being read as an option;
    // --globoff keeps [] and {} in it from making several downloads.
    auto downloaded = run_tool("curl", {"-fL", "--retry", "2", "-o", archive, "--globoff", "--url", latest->url},
                               settings.download_timeout);
    if (!downloaded) return downloaded.error();
    if (!*downloaded) return fail("download failed");

    auto const out = work / "out";
    if (auto made = make_folders(out); !made) return made.error();
    auto unpacked = run_tool("unzip", {"-q", "-o", archive, "-d", path_text(out)}, settings.tool_timeout);
    if (!unpacked) return unpacked.error();
    if (!*unpacked) return fail("unzip failed");

    auto const found = find_app(out);
    if (!found) return fail("zip had no TALVERN.app");
    // The copy is handed its path as text; a path that text cannot hold
    // exactly could name another entry than the one checked.
    if (!is_valid_utf8(found->string()) || !seal_holds(*found, settings.signing_identity))
        return fail(std::string(SEAL_CHECK_FAILED));

    auto const& install_path = settings.install_path;
    struct stat st {};
    if (::stat(install_path.c_str(), &st) == 0) std::filesystem::remove_all(install_path, ignored);
    // The copy makes the install folder's parents as the system's copier does;
    // when they cannot be made the copy below fails and says so.
    (void)make_folders(install_path.parent_path());
    std::string const install_text = path_text(install_path);
    // -T: a destination that could not be removed is merged into, never nested.
    auto copied = run_tool("cp", {"-a", "-T", path_text(*found), install_text}, settings.tool_timeout);
    if (!copied) return copied.error();
    if (!*copied) return fail("install to /Applications failed");

    // What is opened is what was checked: the copy is checked again in place.
    if (!seal_holds(install_path, settings.signing_identity)) {
        if (remove_tree(install_path)) return fail(std::string(SEAL_CHECK_FAILED));
        return fail(std::string(SEAL_CHECK_FAILED) + "; the copy at " + install_text + " could not be removed wholly");
    }

    // setsid -f returns at once, leaving the launcher in a session of its own.
    [[maybe_unused]] auto launched =
        run_tool("setsid", {"-f", path_text(install_path / "AppRun")}, settings.tool_timeout);

    Json answer = Json::object();
    answer["ok"] = true;
    answer["path"] = install_text;
    return answer;
}

}  // namespace talvern
