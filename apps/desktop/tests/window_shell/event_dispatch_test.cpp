#include "window_shell/event_dispatch.hpp"

#include <gtest/gtest.h>

namespace ws = talvern::window_shell;

TEST(EventDispatch, AWhiteSpacePayloadAtMostDoublesInTheScript) {
    // 1 MiB of the white space a JSON text may hold between its tokens.
    std::string payload = "[";
    while (payload.size() < (1u << 20)) payload += "\n\t\r 1,";
    payload += "1]";
    std::string const script = ws::dispatch_script("http://127.0.0.1:7461", "e", payload);
    std::string const empty = ws::dispatch_script("http://127.0.0.1:7461", "e", "");
    EXPECT_LE(script.size() - empty.size(), 2 * payload.size());
    EXPECT_NE(script.find(R"("[\n\t\r 1,\n\t\r 1,)"), std::string::npos);
}
