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
    // The command table's names, in ascending order; a test of the table
    // holds the two lists equal.
    d.app_commands = {"app_version", "check_update", "get_desk_url", "host_log_tail",  "host_restart",
                      "host_start",  "host_status",  "host_stop",    "install_update", "is_studio",
                      "open_folder", "set_desk_url", "take_join"};
    return d;
}

}  // namespace talvern
