// The shell's own commands, "plugin:<group>|<name>". Admission has already
// happened; these only answer.
#include <filesystem>
#include <map>
#include <set>

#include "support/json_text.hpp"
#include "window_shell/app_state.hpp"
#include "window_shell/application.hpp"
#include "window_shell/builtin_arguments.hpp"
#include "window_shell/call_path.hpp"
#include "window_shell/event_dispatch.hpp"
#include "window_shell/location_origin.hpp"

namespace talvern::window_shell {

namespace {

inline constexpr std::string_view SHELL_VERSION = "1.0.0";

struct Builtin {
    AppState& app;
    ShellWindow& win;
    CommandCall& call;
};

Json size_of(int width, int height) { return Json{{"width", width}, {"height", height}}; }

// The web view's size in device pixels: GTK's logical width and height times the widget's integer
// scale factor, so an 800 by 600 view at scale 2 answers 1600 by 1200.
Json inner_size(ShellWindow const& w) {
    GtkWidget* view = GTK_WIDGET(w.view);
    int const scale = gtk_widget_get_scale_factor(view);
    return size_of(gtk_widget_get_width(view) * scale, gtk_widget_get_height(view) * scale);
}

// As inner_size, but measured on the top-level window widget that holds the view.
Json outer_size(ShellWindow const& w) {
    GtkWidget* window = GTK_WIDGET(w.window);
    int const scale = gtk_widget_get_scale_factor(window);
    return size_of(gtk_widget_get_width(window) * scale, gtk_widget_get_height(window) * scale);
}

// A null monitor answers JSON null, and a monitor without a connector name gets a null name;
// geometry is scaled to device pixels like the window sizes.
Json monitor_json(GdkMonitor* monitor) {
    if (!monitor) return nullptr;
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    int const scale = gdk_monitor_get_scale_factor(monitor);
    char const* name = gdk_monitor_get_connector(monitor);
    return Json{{"name", name ? Json(name) : Json(nullptr)},
                {"position", Json{{"x", area.x * scale}, {"y", area.y * scale}}},
                {"size", size_of(area.width * scale, area.height * scale)},
                {"scaleFactor", scale}};
}

Json all_monitors() {
    Json list = Json::array();
    GListModel* monitors = gdk_display_get_monitors(gdk_display_get_default());
    for (guint i = 0; i < g_list_model_get_n_items(monitors); ++i) {
        // The model hands each item back with a reference of its own, taken into a GObjectPtr for
        // this turn of the loop.
        GObjectPtr<GdkMonitor> m(GDK_MONITOR(g_list_model_get_item(monitors, i)));
        list.push_back(monitor_json(m.get()));
    }
    return list;
}

Json current_monitor(ShellWindow const& w) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(w.window));
    // A window that has no surface yet answers null.
    if (surface) return monitor_json(gdk_display_get_monitor_at_surface(gdk_display_get_default(), surface));
    return nullptr;
}

// GTK 4 tells a window neither where it stands on the screen nor whether it
// is kept on top: those names fall through to "not supported".
std::optional<Json> window_query(std::string_view name, AppState& app, ShellWindow& w) {
    GtkWindow* win = w.window;
    // A window without a title answers an empty string, not null.
    if (name == "title") return Json(gtk_window_get_title(win) ? gtk_window_get_title(win) : "");
    if (name == "scale_factor") return Json(gtk_widget_get_scale_factor(GTK_WIDGET(win)));
    if (name == "inner_size") return inner_size(w);
    if (name == "outer_size") return outer_size(w);
    if (name == "is_fullscreen") return Json(static_cast<bool>(gtk_window_is_fullscreen(win)));
    // Minimized is read from the surface's top-level state, so a window without a surface, or
    // whose surface is not a top-level, answers false.
    if (name == "is_minimized") {
        GdkSurface* s = gtk_native_get_surface(GTK_NATIVE(win));
        return Json(s && GDK_IS_TOPLEVEL(s) &&
                    (gdk_toplevel_get_state(GDK_TOPLEVEL(s)) & GDK_TOPLEVEL_STATE_MINIMIZED));
    }
    if (name == "is_maximized") return Json(static_cast<bool>(gtk_window_is_maximized(win)));
    if (name == "is_focused") return Json(static_cast<bool>(gtk_window_is_active(win)));
    if (name == "is_decorated") return Json(static_cast<bool>(gtk_window_get_decorated(win)));
    // There is no separate maximizable flag here: both names answer the resizable flag.
    if (name == "is_resizable" || name == "is_maximizable")
        return Json(static_cast<bool>(gtk_window_get_resizable(win)));
    // Answered true for every window.
    if (name == "is_minimizable") return Json(true);
    if (name == "is_closable") return Json(static_cast<bool>(gtk_window_get_deletable(win)));
    if (name == "is_visible") return Json(static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(win))));
    if (name == "is_enabled") return Json(static_cast<bool>(gtk_widget_get_sensitive(GTK_WIDGET(win))));
    // The application-wide GTK dark-theme preference, not a setting of this window.
    if (name == "theme") {
        gboolean dark = FALSE;
        g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
        return Json(dark ? "dark" : "light");
    }
    // Labels of every entry that still has a GTK window, in the order app.windows keeps them.
    if (name == "get_all_windows") {
        Json labels = Json::array();
        for (auto const& other : app.windows)
            if (other.window) labels.push_back(other.plan.label);
        return labels;
    }
    if (name == "current_monitor") return current_monitor(w);
    // The first monitor the display lists stands for the primary one; with no monitors the answer
    // is null.
    if (name == "primary_monitor") {
        Json all = all_monitors();
        return all.empty() ? Json(nullptr) : all.front();
    }
    if (name == "available_monitors") return all_monitors();
    // Does nothing for a window that cannot be resized, and answers null either way.
    if (name == "internal_toggle_maximize") {
        if (gtk_window_get_resizable(win)) {
            if (gtk_window_is_maximized(win))
                gtk_window_unmaximize(win);
            else
                gtk_window_maximize(win);
        }
        return Json(nullptr);
    }
    // An unknown name falls through, and serve_builtin rejects it as not supported.
    return std::nullopt;
}

std::optional<Json> webview_query(std::string_view name, AppState& app, ShellWindow& w) {
    if (name == "get_all_webviews") {
        Json list = Json::array();
        for (auto const& other : app.windows)
            if (other.view) list.push_back(Json{{"label", other.plan.label}, {"windowLabel", other.plan.label}});
        return list;
    }
    if (name == "webview_size") return inner_size(w);
    // Opens or closes the inspector only where developer extras are enabled; otherwise nothing
    // happens and the call still answers null.
    if (name == "internal_toggle_devtools") {
        WebKitSettings* settings = webkit_web_view_get_settings(w.view);
        if (webkit_settings_get_enable_developer_extras(settings)) {
            WebKitWebInspector* inspector = webkit_web_view_get_inspector(w.view);
            if (webkit_web_inspector_is_attached(inspector))
                webkit_web_inspector_close(inspector);
            else
                webkit_web_inspector_show(inspector);
        }
        return Json(nullptr);
    }
    return std::nullopt;
}

std::optional<Json> app_query(std::string_view name, AppState& app) {
    if (name == "version") return Json(app.plan.version);
    if (name == "name") return Json(app.plan.product_name);
    if (name == "shell_version") return Json(std::string(SHELL_VERSION));
    if (name == "identifier") return Json(app.plan.identifier);
    // The shell reports an AppDir bundle that keeps a single window, and accepts listener
    // registration and removal without keeping anything.
    if (name == "bundle_type") return Json("AppDir");
    if (name == "supports_multiple_windows") return Json(false);
    if (name == "register_listener" || name == "remove_listener") return Json(nullptr);
    return std::nullopt;
}

// The arguments a built-in reads, once the table's check has passed.
std::string text_of(CommandCall const& call, std::string_view name) { return call.text(name).value_or({}); }

// Absent, null and unreadable all give an empty string, which the callers treat as no value.
std::string optional_text_of(CommandCall const& call, std::string_view name) {
    auto const value = call.optional_text(name);
    return value && *value ? **value : std::string();
}

std::optional<Json> path_query(std::string_view name, CommandCall& call, AppState& app) {
    namespace fs = std::filesystem;
    // resolve starts from the process's working directory, join from an empty path; each piece is
    // appended with /=, so an absolute piece replaces what came before. The result is normalized
    // lexically, without touching the disk: joining "a" and "../b" answers "b".
    if (name == "join" || name == "resolve") {
        fs::path joined = name == "resolve" ? fs::current_path() : fs::path();
        for (auto const& p : call.texts("paths").value_or({})) joined /= p;
        return Json(joined.lexically_normal().string());
    }
    if (name == "resolve_directory") {
        std::string const dir = text_of(call, "directory");
        static std::map<std::string, char const* (*)()> const folders{
            {"Home", g_get_home_dir},          {"Config", g_get_user_config_dir}, {"Data", g_get_user_data_dir},
            {"Cache", g_get_user_cache_dir},   {"Temp", g_get_tmp_dir},           {"Runtime", g_get_user_runtime_dir},
            {"LocalData", g_get_user_data_dir}};
        fs::path base;
        if (auto it = folders.find(dir); it != folders.end()) {
            // Each named folder comes from the GLib function for the current user.
            base = it->second();
        } else if (dir == "AppConfig" || dir == "AppData" || dir == "AppLocalData" || dir == "AppCache") {
            // App folders are the user's config, cache or data folder with the application
            // identifier appended; AppData and AppLocalData share the data folder.
            char const* root = dir == "AppConfig"  ? g_get_user_config_dir()
                               : dir == "AppCache" ? g_get_user_cache_dir()
                                                   : g_get_user_data_dir();
            base = fs::path(root) / app.plan.identifier;
        } else {
            // An unknown directory name ends as a not-supported rejection.
            return std::nullopt;
        }
        // An empty or missing path answers the folder itself.
        std::string const rest = optional_text_of(call, "path");
        return Json((rest.empty() ? base : base / rest).string());
    }
    // Every remaining name reads the path; for a name with no table entry, text_of gives an empty
    // string.
    std::string const path = text_of(call, "path");
    // An empty path answers "."; any other is normalized lexically, so "a/./b/../c" answers "a/c".
    if (name == "normalize") return Json(path.empty() ? std::string(".") : fs::path(path).lexically_normal().string());
    // The parent without a trailing separator: "a/b/c" answers "a/b", and a bare "file" answers an
    // empty string.
    if (name == "dirname") return Json(fs::path(path).parent_path().string());
    if (name == "extname") {
        // The extension without its dot: "x.tar.gz" answers "gz", and a name with no dot answers
        // an empty string.
        std::string ext = fs::path(path).extension().string();
        return Json(ext.empty() ? ext : ext.substr(1));
    }
    if (name == "basename") {
        std::string base = fs::path(path).filename().string();
        std::string const ext = optional_text_of(call, "ext");
        // The suffix is cut only where it ends the file name: "dir/report.txt" with ext ".txt"
        // answers "report", and with ext "pdf" the name stays whole.
        if (!ext.empty() && base.ends_with(ext)) base.resize(base.size() - ext.size());
        return Json(base);
    }
    if (name == "is_absolute") return Json(fs::path(path).is_absolute());
    return std::nullopt;
}

// Hands an event to the page in each window's top frame (of `target` alone
// when there is one) whose origin the grant set admits for listening. The
// web view's address says which page it shows now; the script itself checks
// that the page it runs in is still of that origin.
void dispatch_event(AppState& app, std::optional<std::string_view> target, std::string_view event,
                    std::string_view payload_json) {
    // Without a grant set no page is admitted to listen, so nothing is sent.
    if (!app.plan.grants) return;
    std::string const listen = builtin_command_name("event", "listen");
    for (auto const& w : app.windows) {
        if (!w.view || (target && w.plan.label != *target)) continue;
        char const* address = webkit_web_view_get_uri(w.view);
        auto const origin = address ? origin_of(address) : std::nullopt;
        // A window whose address is unset or yields no origin is skipped.
        if (!origin) continue;
        // The same classification and grant check an incoming listen call would meet, with this
        // window's label as the caller's window.
        auto const page = classify_origin(*origin, w.plan.label);
        if (!page || !admit(*app.plan.grants, listen, *page)) continue;
        std::string const script = dispatch_script(*origin, event, payload_json);
        // No cancellable or callback is given, so neither the script's result nor its failure is
        // seen here.
        webkit_web_view_evaluate_javascript(w.view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
    }
}

std::optional<Json> event_query(std::string_view name, CommandCall& call, AppState& app) {
    // The answer is the handler number the page sent; nothing here records it, and delivery goes
    // by origin and grant alone.
    if (name == "listen") return Json(call.required_unsigned_integer("handler").value_or(0));
    if (name == "unlisten") return Json(nullptr);
    if (name == "emit" || name == "emit_to") {
        std::optional<std::string> target;
        // emit_to limits delivery to the window with this label; emit leaves the target empty, so
        // every window is considered.
        if (name == "emit_to") target = text_of(call, "target");
        // The payload's own text: read into a value and written out again it
        // would come out with its keys sorted and -0 as 0.
        std::string_view const payload = member_text(call.arguments_text(), "payload").value_or("null");
        // Pages get the event before the emitting call is answered.
        dispatch_event(app, target, text_of(call, "event"), payload);
        return Json(nullptr);
    }
    return std::nullopt;
}

// Granted by the default sets but without meaning on this shell.
bool unsupported_group(std::string_view group) {
    return group == "tray" || group == "menu" || group == "image" || group == "resources";
}

}  // namespace

// Splits "plugin:group|name" after its prefix, which dispatch has already checked, at the first
// bar. Returns false, so that dispatch rejects the call as not found, when there is no bar or the
// calling window is gone. Otherwise it answers the call itself and returns true.
bool serve_builtin(AppState& app, ShellWindow& caller, CommandCall& call) {
    std::string_view full = call.command();
    full.remove_prefix(std::string_view("plugin:").size());
    auto const bar = full.find('|');
    if (bar == std::string_view::npos) return false;
    std::string_view const group = full.substr(0, bar);
    std::string_view const name = full.substr(bar + 1);
    if (!caller.window) return false;

    // Before anything is done: a refused call changes nothing and delivers no event.
    if (auto checked = check_builtin_arguments(call); !checked) {
        call.reject(checked.error_text());
        return true;
    }
    std::optional<Json> answer;
    // A group not listed leaves answer empty and is refused below with the same not-supported text
    // as the four unsupported groups.
    if (group == "window")
        answer = window_query(name, app, caller);
    else if (group == "webview")
        answer = webview_query(name, app, caller);
    else if (group == "app")
        answer = app_query(name, app);
    else if (group == "path")
        answer = path_query(name, call, app);
    else if (group == "event")
        answer = event_query(name, call, app);
    else if (unsupported_group(group)) {
        call.reject(not_supported_text(call.command()));
        return true;
    }
    if (!answer) {
        // A name the grant set admitted but this shell does not implement.
        call.reject(not_supported_text(call.command()));
        return true;
    }
    call.resolve(*answer);
    return true;
}

}  // namespace talvern::window_shell
