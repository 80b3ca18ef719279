#include "update/install.hpp"

#include "support/files.hpp"
#include "support/process.hpp"
#include "support/utf8.hpp"
#include "update/bundle_seal.hpp"
#include "update/find_app.hpp"
#include "update/install_place.hpp"
#include "update/update_feed.hpp"
#include "update/work_folder.hpp"
#include "update/zip_listing.hpp"

namespace talvern {
namespace {

std::string path_text(std::filesystem::path const& path) { return utf8_lossy(path.string()); }

bool starts_without_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t k = 0; k < prefix.size(); ++k)
        if ((text[k] | 0x20) != prefix[k]) return false;
    return true;
}

// Only an absolute http or https address is fetched: other schemes reach
// other servers (gopher, dict, telnet) or local files, and a control
// character would be cut or read differently on its way to curl.
bool is_download_address(std::string_view url) {
    for (unsigned char c : url)
        if (c < 0x20 || c == 0x7f) return false;
    std::string_view rest;
    if (starts_without_case(url, "http://"))
        rest = url.substr(7);
    else if (starts_without_case(url, "https://"))
        rest = url.substr(8);
    else
        return false;
    return !rest.empty() && rest.front() != '/';
}

// Runs a tool with the application's own output streams and no standard
// input. Answers whether it ran and ended well; a tool that cannot be
// started gives the operating system's text.
Result<bool> run_tool(std::string program, std::vector<std::string> args, std::chrono::milliseconds timeout) {
    auto status = run_to_end(Run{.program = std::move(program),
                                 .args = std::move(args),
                                 .stdio = {.in = Stdio::In::null_device},
                                 .timeout = timeout});
    if (!status) return status.error();
    return status->success();
}

}  // namespace

Result<Json> install_update(UpdateSettings const& settings) {
    auto latest = fetch_latest(settings);
    if (!latest) return latest.error();
    if (!is_download_address(latest->url)) return fail("download failed");

    auto const work = update_work_folder();
    if (auto fresh = fresh_work_folder(work); !fresh) return fresh.error();

    std::string const archive = path_text(work / "TALVERN.app.zip");
    // --url keeps an address that begins with "-" from being read as an option;
    // --globoff keeps [] and {} in it from making several downloads.
    auto downloaded = run_tool("curl",
                               {"-fL", "--retry", "2", "--proto", "=http,https", "--proto-redir", "=http,https", "-o",
                                archive, "--globoff", "--url", latest->url},
                               settings.download_timeout);
    if (!downloaded) return downloaded.error();
    if (!*downloaded) return fail("download failed");

    auto fits = zip_listing_fits(work / "TALVERN.app.zip");
    if (!fits) return fits.error();
    if (!*fits) return fail("unzip failed");
    auto const out = work / "out";
    if (auto made = make_folders(out); !made) return made.error();
    auto unpacked = run_tool("unzip", {"-q", "-o", archive, "-d", path_text(out)}, settings.tool_timeout);
    if (!unpacked || !*unpacked) {
        // Nothing of a failed unpack stays for the next run to trip over.
        (void)clear_tree(out);
        if (!unpacked) return unpacked.error();
        return fail("unzip failed");
    }

    auto const found = find_app(out);
    if (!found) return fail("zip had no TALVERN.app");
    // The copy is handed its path as text; a path that text cannot hold
    // exactly could name another entry than the one checked.
    if (!is_valid_utf8(found->string()) || !seal_holds(*found, settings.signing_identity))
        return fail(std::string(SEAL_CHECK_FAILED));

    auto const& install_path = settings.install_path;
    if (auto placed = put_in_place(*found, install_path, settings.signing_identity, settings.tool_timeout); !placed)
        return placed.error();

    // setsid -f returns at once, leaving the launcher in a session of its own.
    [[maybe_unused]] auto launched =
        run_tool("setsid", {"-f", path_text(install_path / "AppRun")}, settings.tool_timeout);

    Json answer = Json::object();
    answer["ok"] = true;
    answer["path"] = path_text(install_path);
    return answer;
}

}  // namespace talvern
