// Start-up with a context that fails to build ("context") or a context the
// window shell refuses ("build").
#include <string_view>

#include "context/app_context.hpp"
#include "shell/run.hpp"

int main(int argc, char** argv) {
    using talvern::Result;
    using talvern::window_shell::AppContext;
    std::string_view const mode = argc > 1 ? argv[1] : "context";
    if (mode == "build") {
        talvern::run_with([]() -> Result<AppContext> {
            auto context = talvern::build_app_context();
            if (context) context->config.identifier = "not an id";
            return context;
        });
    }
    talvern::run_with([]() -> Result<AppContext> { return talvern::fail("relative URL without a base: \"http//[\""); });
}
