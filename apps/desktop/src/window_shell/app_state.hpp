#pragma once
// The shell's own state behind App; seen only by the shell's sources.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <string>
#include <vector>

#include "window_shell/call.hpp"
#include "window_shell/gobject_ptr.hpp"
#include "window_shell/hooks.hpp"
#include "window_shell/launch_handover.hpp"
#include "window_shell/shell_plan.hpp"
#include "window_shell/state_store.hpp"

namespace talvern::window_shell {

struct ShellWindow {
    WindowPlan plan;
    GtkWindow* window = nullptr;  // owned by the GtkApplication
    WebKitWebView* view = nullptr;
};

struct AppState {
    ShellPlan plan;
    StateStore store;
    SetupHook setup;
    CommandHandler commands;
    RunEventHandler events;
    GObjectPtr<GtkApplication> gtk;
    // The session bus this process holds the application's name on, if any.
    BusName bus;
    std::vector<ShellWindow> windows;
    // What this launch was started with, after the program's name.
    std::vector<std::string> arguments;
    bool started = false;
    App* owner = nullptr;

    ShellWindow* window_of(WebKitWebView* view);
};

// Built-in commands ("plugin:<group>|<name>"): answers the call and gives
// true when the name is one of the shell's, false when it is unknown.
bool serve_builtin(AppState& app, ShellWindow& caller, CommandCall& call);

// The handler of the call scheme; `data` is the AppState. Reads no call's
// body: the engine's body reader faults on a body it holds as a Blob.
void serve_call(WebKitURISchemeRequest* request, gpointer data);

}  // namespace talvern::window_shell
