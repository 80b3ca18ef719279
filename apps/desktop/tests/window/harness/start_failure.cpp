// Start-up with a context that fails to build ("context") or a context the
// window shell refuses ("build").
#include <string_view>

#include "shell/app_spec.hpp"
#include "shell/run.hpp"

int main(int argc, char** argv) {
    std::string_view const mode = argc > 1 ? argv[1] : "context";
    if (mode == "build") {
        talvern::run_with([]() -> talvern::Result<talvern::window_shell::ShellSpec> {
            auto spec = talvern::app_spec();
            if (spec) spec->identifier = "not an id";
            return spec;
        });
    }
    talvern::run_with([]() -> talvern::Result<talvern::window_shell::ShellSpec> {
        return talvern::fail("relative URL without a base: \"http//[\"");
    });
}
