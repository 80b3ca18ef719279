#include "update/install.hpp"

#include <unistd.h>

#include "support/process.hpp"
#include "support/utf8.hpp"
#include "update/bundle_seal.hpp"
#include "update/find_app.hpp"
#include "update/install_place.hpp"
#include "update/unpack.hpp"
#include "update/update_feed.hpp"
#include "update/work_folder.hpp"

namespace talvern {
namespace {

std::string path_text(std::filesystem::path const& path) { return utf8_lossy(path.string()); }

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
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
    if (starts_with_ignoring_case(url, "http://"))
        rest = url.substr(7);
    else if (starts_with_ignoring_case(url, "https://"))
        rest = url.substr(8);
    else
        return false;
    return !rest.empty() && rest.front() != '/';
}

// Runs a tool with the application's own output streams and no standard
// input. Answers whether it ran and ended well; a tool that cannot be
// started gives the operating system's text.
Result<bool> run_tool(std::string program, std::vector<std::string> args, std::chrono::milliseconds timeout,
                      Lifetime lifetime) {
    auto status = run_to_end(Run{.program = std::move(program),
                                 .args = std::move(args),
                                 .stdio = {.in = Stdio::In::null_device},
                                 .timeout = timeout,
                                 .lifetime = lifetime});
    if (!status) return status.error();
    return status->success();
}

}  // namespace

Result<Json> install_update(UpdateSettings const& settings) {
    auto latest = fetch_latest(settings);
    if (!latest) return latest.error();
    if (!is_download_address(latest->url)) return fail("download failed");

    auto run = fresh_run_folder();
    if (!run) return run.error();

    auto const archive_path = run->path / "TALVERN.app.zip";
    std::string const archive = path_text(archive_path);
    std::string const bound = std::to_string(settings.size_bound);
    // --url keeps an address that begins with "-" from being read as an option;
    // --globoff keeps [] and {} in it from making several downloads.
    // --max-filesize refuses a declared length past the bound; the file-size
    // limit stops a download whose length is not declared.
    auto downloaded =
        run_to_end(Run{.program = "curl",
                       .args = {"-fL", "--retry", "2", "--proto", "=http,https", "--proto-redir", "=http,https",
                                "--max-filesize", bound, "-o", archive, "--globoff", "--url", latest->url},
                       .stdio = {.in = Stdio::In::null_device},
                       .timeout = settings.download_timeout,
                       .file_size_limit = settings.size_bound});
    if (!downloaded || !downloaded->success()) {
        // A part of the download never stays to fill the temporary folder.
        (void)::unlink(archive_path.c_str());
        if (!downloaded) return downloaded.error();
        return fail("download failed");
    }

    auto const out = run->path / "out";
    auto unpacked = unpack_as_declared(archive_path, out, settings.size_bound, settings.tool_timeout);
    if (!unpacked) return unpacked.error();
    if (!*unpacked) return fail("unzip failed");

    auto const found = find_app(out);
    if (!found) return fail("zip had no TALVERN.app");
    // The copy is handed its path as text; a path that text cannot hold
    // exactly could name another entry than the one checked.
    if (!is_valid_utf8(found->string()) || !seal_holds(*found, settings.signing_identity))
        return fail(std::string(SEAL_CHECK_FAILED));

    auto const& install_path = settings.install_path;
    // The listing's totals count the whole archive, never less than the bundle.
    Placing const how{.identity = settings.signing_identity,
                      .copy_timeout = settings.tool_timeout,
                      .hold_timeout = settings.hold_timeout,
                      .needed = {.bytes = (*unpacked)->total, .entries = (*unpacked)->made}};
    if (auto placed = put_in_place(*found, install_path, how); !placed) return placed.error();

    // setsid -f returns at once, leaving the launcher in a session of its own;
    // the new version goes on running whatever becomes of this one.
    [[maybe_unused]] auto launched =
        run_tool("setsid", {"-f", path_text(install_path / "AppRun")}, settings.tool_timeout, Lifetime::own);

    Json answer = Json::object();
    answer["ok"] = true;
    answer["path"] = path_text(install_path);
    return answer;
}

}  // namespace talvern
