// Stand-in until branch context lands: one page and every origin admitted
// from loopback only.
#include "shell/app_spec.hpp"

#include "window_shell/bridge_script.hpp"

namespace talvern {

Result<window_shell::ShellSpec> app_spec() {
    window_shell::ShellSpec spec;
    spec.identifier = "com.quenlow.talvern";
    spec.product_name = "TALVERN";
    spec.version = "0.3.0";
    window_shell::WindowSpec main;
    main.start_page = "splash.html";
    main.title = "TALVERN";
    main.width = 1440;
    main.height = 900;
    main.min_width = 1100;
    main.min_height = 700;
    spec.windows.push_back(main);
    spec.bridge_scripts.emplace_back(window_shell::bridge_script());
    spec.serve = [](std::string_view) -> std::optional<window_shell::ServedPage> {
        return window_shell::ServedPage{200, "text/html", "<!doctype html><title>TALVERN</title><p>splash</p>",
                                        "default-src 'self' ipc:"};
    };
    spec.admits = [](window_shell::CallSite const& site) {
        return site.origin == window_shell::CallOrigin::local || site.url.starts_with("http://127.0.0.1");
    };
    return spec;
}

}  // namespace talvern
