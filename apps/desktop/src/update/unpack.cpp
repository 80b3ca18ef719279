#include "update/unpack.hpp"

#include "support/files.hpp"
#include "support/process.hpp"
#include "support/utf8.hpp"
#include "update/work_folder.hpp"

namespace talvern {
namespace {

// unzip makes a folder that an archive only implies by its own mask: a
// fixed one makes it 0755, as a seal has it, whoever installs.
constexpr mode_t UNPACK_MASK = 022;

// Room for unzip's own messages beside the data it inflates.
constexpr std::uint64_t MESSAGE_ROOM = std::uint64_t{64} << 10;

// Inflates every entry to a pipe and counts what comes out, keeping none of
// it: unzip writes a deflate stream's whole output whatever size its entry
// declares, so the declared total only holds for the unpack once the data
// is seen to come to exactly that. Past it unzip is ended at once.
Result<bool> inflates_as_declared(std::string const& archive, ZipDeclared const& declared,
                                  std::chrono::milliseconds timeout) {
    auto counted = run_capture(Run{.program = "unzip",
                                   .args = {"-p", archive},
                                   .timeout = timeout,
                                   .capture_limit = declared.total + MESSAGE_ROOM,
                                   .count_only = true});
    if (!counted) return counted.error();
    return counted->status.success() && counted->out_bytes == declared.total;
}

}  // namespace

Result<std::optional<ZipDeclared>> unpack_as_declared(std::filesystem::path const& archive_path,
                                                      std::filesystem::path const& out, std::uint64_t bound,
                                                      std::chrono::milliseconds timeout) {
    auto declared = read_zip_listing(archive_path, bound);
    if (!declared || !*declared) return declared;
    std::string const archive = utf8_lossy(archive_path.string());
    auto as_declared = inflates_as_declared(archive, **declared, timeout);
    if (!as_declared) return as_declared.error();
    if (!*as_declared) return std::optional<ZipDeclared>();

    if (auto made = make_folders(out); !made) return made.error();
    // The same streams again, now to files, none past the largest entry;
    // their total is the one just counted.
    auto unpacked = run_to_end(Run{.program = "unzip",
                                   .args = {"-q", "-o", archive, "-d", utf8_lossy(out.string())},
                                   .stdio = {.in = Stdio::In::null_device},
                                   .timeout = timeout,
                                   .file_size_limit = (*declared)->largest,
                                   .creation_mask = UNPACK_MASK});
    if (unpacked && unpacked->success()) return declared;
    // Nothing of a failed unpack stays behind.
    (void)clear_tree(out);
    if (!unpacked) return unpacked.error();
    return std::optional<ZipDeclared>();
}

}  // namespace talvern
