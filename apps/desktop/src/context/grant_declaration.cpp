#include "context/grant_declaration.hpp"

#include <string>

#include "talvern/settings.hpp"

namespace talvern {

window_shell::GrantDeclaration grant_declaration() {
    window_shell::GrantDeclaration d;
    d.identifier = "main-window";
    d.description = "The embedded pages and the desk pages of loopback, private-network and mesh hosts";
    d.windows = {"main"};
    d.local = true;
    d.remote_urls = {"http://127.0.0.1:*/*", "http://localhost:*/*", "http://192.168.*:*/*", "http://10.*:*/*"};
    for (int second = 16; second <= 31; ++second)
        d.remote_urls.push_back("http://172." + std::to_string(second) + ".*:*/*");
    d.remote_urls.push_back("https://*." + std::string(settings::MESH_DOMAIN) + "/*");
    d.remote_urls.push_back("https://" + std::string(settings::MESH_HOST) + "/*");
    // The aggregate names the four sets again; their commands get two runs of grants.
    d.permissions = {"core:default", "core:app:default", "core:event:default", "core:webview:default",
                     "core:window:default"};
    d.app_commands = {"app_version", "is_studio",    "take_join",     "get_desk_url", "set_desk_url",
                      "host_status", "host_start",   "host_stop",     "host_restart", "host_log_tail",
                      "open_folder", "check_update", "install_update"};
    return d;
}

}  // namespace talvern
