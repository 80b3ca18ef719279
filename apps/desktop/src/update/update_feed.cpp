#include "update/update_feed.hpp"

#include "support/process.hpp"
#include "update/feed_reader.hpp"

namespace talvern {

Result<Latest> fetch_latest(UpdateSettings const& settings) {
    // Held to http and https, redirects included, as the download is.
    Run run{.program = "curl",
            .args = {"-fsSL", "--proto", "=http,https", "--proto-redir", "=http,https", settings.feed_url},
            .timeout = settings.feed_timeout};
    auto captured = run_capture(run);
    if (!captured) return captured.error();
    // curl's own messages are dropped with its status.
    if (!captured->status.success()) return fail("could not reach update feed");
    return read_latest(captured->out);
}

}  // namespace talvern
