// The real start-up with one thing changed, by mode:
//   context  the context fails to build
//   build    the window shell refuses the context
//   policy   the embedded pages lose their own script digests
//   plain    nothing changed
// or, as "noproc PROGRAM ARGS...", runs PROGRAM in a mount namespace of its
// own where /proc is an empty tmpfs.
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <string_view>

#include "context/compiled_context.hpp"
#include "shell/run.hpp"

int main(int argc, char** argv) {
    using talvern::Result;
    using talvern::window_shell::AppContext;
    std::string_view const mode = argc > 1 ? argv[1] : "context";
    if (mode == "noproc" && argc > 2) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("none", "/proc", "tmpfs", 0, nullptr) != 0) {
            std::perror("hiding /proc");
            return 126;
        }
        ::execv(argv[2], argv + 2);
        std::perror("exec");
        return 127;
    }
    if (mode == "build") {
        talvern::run_with(1, argv, []() -> Result<AppContext> {
            auto context = talvern::build_app_context();
            if (context) context->config.identifier = "not an id";
            return context;
        });
    }
    if (mode == "policy") {
        talvern::run_with(1, argv, []() -> Result<AppContext> {
            auto context = talvern::build_app_context();
            if (context) context->assets.page_hashes = {};
            return context;
        });
    }
    if (mode == "plain") talvern::run(1, argv);
    talvern::run_with(1, argv,
                      []() -> Result<AppContext> { return talvern::fail("relative URL without a base: \"http//[\""); });
}
