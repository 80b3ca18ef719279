#pragma once
// How a later launch hands its arguments to the window already running, over
// the D-Bus session bus, and never loses them while that window is busy;
// seen only by the shell's sources.
#include <gio/gio.h>

#include <functional>
#include <string>
#include <vector>

#include "support/result.hpp"
#include "window_shell/gobject_ptr.hpp"

namespace talvern::window_shell {

// The session bus, and whether this process took the application's name on
// it. Without a session bus every launch is its own primary instance.
struct BusName {
    GObjectPtr<GDBusConnection> bus;  // GLib's shared connection, GApplication's too
    bool primary = true;
};
BusName claim_bus_name(std::string const& identifier);

// What a later launch tells the window: its arguments and its startup ID or
// activation token.
struct Handover {
    std::string identifier;
    std::string product_name;
    std::string program;
    std::vector<std::string> arguments;  // after the program's name
    std::string startup_id;              // empty when the launch has none
    // Stores the arguments in this process when the window has not taken them.
    std::function<Result<void>(std::vector<std::string> const&)> store;
};
// The later launch's exit status: the window's answer, or that of `store`.
int hand_over(GDBusConnection* bus, Handover const& launch);

// The window's answer to a launch that had stopped waiting and stored its
// arguments itself.
inline constexpr int HANDOVER_DECLINED = 75;

// Asks the launch that sent these options whether the window may still take
// its arguments; from then on the launch waits for the window's answer. True
// for a command line that names no launch (the first launch's own).
bool launch_lets_go(GDBusConnection* bus, GVariantDict* options);

}  // namespace talvern::window_shell
