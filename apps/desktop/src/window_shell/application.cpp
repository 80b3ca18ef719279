#include "window_shell/application.hpp"

#include <stdlib.h>

#include <cstdio>
#include <set>

#include "window_shell/app_state.hpp"
#include "window_shell/asset_serving.hpp"
#include "window_shell/context_plan.hpp"
#include "window_shell/engine_settings.hpp"
#include "window_shell/launch_arguments.hpp"
#include "window_shell/launch_handover.hpp"
#include "window_shell/scheme_reply.hpp"
#include "window_shell/wire.hpp"

namespace talvern::window_shell {

namespace {

void answer_page(WebKitURISchemeRequest* request, AppState& app) {
    char const* path = webkit_uri_scheme_request_get_path(request);
    std::optional<ServedPage> page = app.plan.serve ? app.plan.serve(path ? path : "") : std::nullopt;
    if (!page) {
        fail_request(request, std::string("no embedded file answers ") + (path ? path : ""), G_IO_ERROR_NOT_FOUND);
        return;
    }
    std::vector<std::pair<std::string, std::string>> headers;
    if (page->policy) headers.emplace_back("Content-Security-Policy", *page->policy);
    finish(request, page->status, page->media_type, std::move(page->body), headers);
}

void serve_page(WebKitURISchemeRequest* request, gpointer data) {
    auto failed = thrown_by([&] { answer_page(request, *static_cast<AppState*>(data)); },
                            "the embedded file could not be served");
    if (failed) fail_request(request, *failed);
}

Result<void> deliver(AppState& app, RunEvent const& event) {
    if (!app.events) return {};
    return app.events(*app.owner, event);
}

// A later launch's URLs, stored in its own process when the window has not
// taken them.
Result<void> store_apart(AppState& app, std::vector<std::string> const& urls) {
    Result<void> stored;
    if (auto failed = thrown_by(
            [&] {
                stored = deliver(app, RunEvent{RunEvent::Kind::opened, urls});
            },
            "the links could not be stored"))
        return fail(*failed);
    return stored;
}

// GTK takes the startup ID or activation token out of the environment while
// the program loads, before main runs; the display hands it back.
std::string launch_startup_id() {
    GdkDisplay* display = gdk_display_open(nullptr);
    if (!display) return "";
    char const* id = gdk_display_get_startup_notification_id(display);
    std::string kept = id ? id : "";
    gdk_display_close(display);
    return kept;
}

// Brings the windows forward for the launch or activation at hand, with its
// startup ID or activation token, which GtkApplication has just put on the
// display from the call's platform data: the window manager then lets the
// window come forward, and the launch's feedback on the desktop ends.
void bring_forward(AppState& app) {
    GdkDisplay* display = gdk_display_get_default();
    char const* id = display ? gdk_display_get_startup_notification_id(display) : nullptr;
    for (auto& w : app.windows) {
        if (!w.window) continue;
        if (id && *id) gtk_window_set_startup_id(w.window, id);
        gtk_window_present(w.window);
    }
}

// GTK 4 finds a window's icon by name in the icon theme; the pixels go to
// the toplevel surface, which exists once the window is shown.
void show_icon(GtkWindow* window, std::vector<std::uint8_t> const& rgba) {
    if (rgba.empty()) return;
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    if (!surface || !GDK_IS_TOPLEVEL(surface)) return;
    g_autoptr(GBytes) bytes = g_bytes_new(rgba.data(), rgba.size());
    int const side = static_cast<int>(WINDOW_ICON_SIDE);
    GObjectPtr<GdkTexture> icon(gdk_memory_texture_new(side, side, GDK_MEMORY_R8G8B8A8, bytes, WINDOW_ICON_SIDE * 4));
    GList list{icon.get(), nullptr, nullptr};
    gdk_toplevel_set_icon_list(GDK_TOPLEVEL(surface), &list);
}

void make_windows(AppState& app) {
    for (auto& w : app.windows) {
        if (!w.plan.create_at_start) continue;
        GtkWidget* window = gtk_application_window_new(app.gtk.get());
        gtk_window_set_title(GTK_WINDOW(window), w.plan.title.c_str());
        gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(w.plan.width),
                                    static_cast<int>(w.plan.height));
        gtk_window_set_resizable(GTK_WINDOW(window), w.plan.resizable);
        gtk_window_set_decorated(GTK_WINDOW(window), w.plan.decorations);

        GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
        for (auto const& source : app.plan.bridge_scripts) {
            // The top frame only: sub-frames get no bridge of their own, and
            // their calls carry their own origin anyway.
            WebKitUserScript* script =
                webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
            webkit_user_content_manager_add_script(content.get(), script);
            webkit_user_script_unref(script);
        }
        bool const automation = g_getenv("WEBKIT_INSPECTOR_SERVER") != nullptr;
        GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content.get(),
                                                  "is-controlled-by-automation", automation, nullptr));
        if (w.plan.min_width || w.plan.min_height)
            gtk_widget_set_size_request(view, static_cast<int>(w.plan.min_width.value_or(-1)),
                                        static_cast<int>(w.plan.min_height.value_or(-1)));
        gtk_window_set_child(GTK_WINDOW(window), view);
        w.window = GTK_WINDOW(window);
        w.view = WEBKIT_WEB_VIEW(view);
        gtk_window_present(GTK_WINDOW(window));
        show_icon(GTK_WINDOW(window), app.plan.window_icon_rgba);
    }
}

void load_pages(AppState& app) {
    for (auto& w : app.windows)
        if (w.view) webkit_web_view_load_uri(w.view, start_address(w.plan.start_page).c_str());
}

void register_schemes(AppState& app) {
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, std::string(PAGE_SCHEME).c_str(), serve_page, &app, nullptr);
    webkit_web_context_register_uri_scheme(context, std::string(IPC_SCHEME).c_str(), serve_call, &app, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    for (auto scheme : {PAGE_SCHEME, IPC_SCHEME}) {
        std::string const name(scheme);
        webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
    }
    // Only pages of the shell's own scheme may navigate to, frame or load
    // them; a remote page is refused before the handler runs. Not "local":
    // that would also open file: addresses to them. The call scheme stays
    // reachable from admitted desks.
    webkit_security_manager_register_uri_scheme_as_display_isolated(security, std::string(PAGE_SCHEME).c_str());
    if (g_getenv("WEBKIT_INSPECTOR_SERVER")) webkit_web_context_set_automation_allowed(context, TRUE);
}

Result<void> run_setup(AppState& app) {
    Result<void> outcome = fail("the setup hook failed");
    if (auto failed = thrown_by([&] { outcome = app.setup(*app.owner); }, "the setup hook failed"))
        return fail(*failed);
    return outcome;
}

void guarded(std::string_view what, auto&& work) {
    auto failed = thrown_by(work, "");
    if (!failed) return;
    std::fprintf(stderr, "%.*s failed%s%s\n", static_cast<int>(what.size()), what.data(), failed->empty() ? "" : ": ",
                 failed->c_str());
}

// The windows exist before the setup hook runs; their pages load after it
// has returned, and after the URLs of a first launch have been handed over.
// A later launch's URLs are stored, and the windows brought forward.
Result<void> start(AppState& app, std::vector<std::string> const& urls) {
    if (app.started) {
        Result<void> stored;
        if (!urls.empty()) stored = deliver(app, RunEvent{RunEvent::Kind::opened, urls});
        bring_forward(app);
        return stored;
    }
    app.started = true;
    make_windows(app);
    if (app.setup) {
        auto done = run_setup(app);
        if (!done) {
            std::fprintf(stderr, "setup hook failed: %s\n", done.error_text().c_str());
            g_application_quit(G_APPLICATION(app.gtk.get()));
            return {};
        }
    }
    // The first launch is the window itself: nobody waits to hear of a
    // link it could not store.
    if (!urls.empty()) (void)deliver(app, RunEvent{RunEvent::Kind::opened, urls});
    load_pages(app);
    (void)deliver(app, RunEvent{RunEvent::Kind::ready, {}});
    return {};
}

void on_startup(GApplication*, gpointer data) {
    auto& app = *static_cast<AppState*>(data);
    guarded("start-up", [&] { register_schemes(app); });
}

void on_activate(GApplication*, gpointer data) {
    auto& app = *static_cast<AppState*>(data);
    guarded("activation", [&] { (void)start(app, {}); });
}

// Every launch carries its arguments as main got them to the primary
// instance's command line: the first launch in its own process, a later one
// over D-Bus (launch_handover.cpp), where it waits a bounded time for the
// answer and exits with its status.
gint on_local_options(GApplication*, GVariantDict* options, gpointer data) {
    carry_arguments(options, static_cast<AppState*>(data)->arguments);
    return -1;
}

gint on_command_line(GApplication*, GApplicationCommandLine* line, gpointer data) {
    auto& app = *static_cast<AppState*>(data);
    GVariantDict* options = g_application_command_line_get_options_dict(line);
    auto args = carried_arguments(options);
    std::optional<std::string> failed;
    if (!args) {
        failed = "the launch carried no arguments this window can read";
    } else if (!launch_lets_go(g_application_get_dbus_connection(G_APPLICATION(app.gtk.get())), options)) {
        // The launch stopped waiting and stored its links itself: taking
        // them now would bring back a join the page may have taken since.
        guarded("activation", [&] { bring_forward(app); });
        return HANDOVER_DECLINED;
    } else {
        Result<void> stored;
        failed = thrown_by([&] { stored = start(app, *args); }, "the arguments could not be handed over");
        if (!failed && !stored) failed = stored.error_text();
    }
    if (!failed) return 0;
    // The text goes over D-Bus as a string, which must be UTF-8.
    g_autofree char* text = g_utf8_make_valid(failed->c_str(), static_cast<gssize>(failed->size()));
    g_application_command_line_printerr(line, "%s: %s\n", app.plan.product_name.c_str(), text);
    return 1;
}

// D-Bus activation opens URLs as GFiles; their URI is the text.
void on_open(GApplication*, GFile** files, gint count, gchar const*, gpointer data) {
    auto& app = *static_cast<AppState*>(data);
    guarded("opening URLs", [&] {
        std::vector<std::string> urls;
        for (gint i = 0; i < count; ++i) {
            char* uri = g_file_get_uri(files[i]);
            if (uri) urls.emplace_back(uri);
            g_free(uri);
        }
        (void)start(app, urls);
    });
}

void on_shutdown(GApplication*, gpointer data) {
    auto& app = *static_cast<AppState*>(data);
    guarded("shut-down", [&] { (void)deliver(app, RunEvent{RunEvent::Kind::exit, {}}); });
}

}  // namespace

ShellWindow* AppState::window_of(WebKitWebView* view) {
    for (auto& w : windows)
        if (w.view && w.view == view) return &w;
    return nullptr;
}

App::App(std::unique_ptr<AppState> state) : state_(std::move(state)) { state_->owner = this; }
App::App(App&& other) noexcept : state_(std::move(other.state_)) {
    if (state_) state_->owner = this;
}
App& App::operator=(App&& other) noexcept {
    state_ = std::move(other.state_);
    if (state_) state_->owner = this;
    return *this;
}
App::~App() = default;

StateStore& App::state() { return state_->store; }

Result<std::filesystem::path> App::config_folder() const { return config_folder_of(state_->plan.identifier); }

void App::run(RunEventHandler handler, std::vector<std::string> arguments) {
    AppState& app = *state_;
    app.events = std::move(handler);
    std::string program = arguments.empty() ? app.plan.product_name : arguments.front();
    if (!arguments.empty()) arguments.erase(arguments.begin());

    // A later launch never becomes a GtkApplication of its own: it hands its
    // arguments over and ends.
    app.bus = claim_bus_name(app.plan.identifier);
    if (!app.bus.primary) {
        int const status =
            hand_over(app.bus.bus.get(),
                      Handover{.identifier = app.plan.identifier,
                               .product_name = app.plan.product_name,
                               .program = program,
                               .arguments = std::move(arguments),
                               .startup_id = launch_startup_id(),
                               .store = [&](std::vector<std::string> const& urls) { return store_apart(app, urls); }});
        std::fflush(nullptr);
        std::_Exit(status);
    }

    choose_engine_settings();
    app.gtk = GObjectPtr<GtkApplication>(
        gtk_application_new(app.plan.identifier.c_str(),
                            GApplicationFlags(G_APPLICATION_HANDLES_OPEN | G_APPLICATION_HANDLES_COMMAND_LINE)));
    g_signal_connect(app.gtk.get(), "startup", G_CALLBACK(on_startup), &app);
    g_signal_connect(app.gtk.get(), "activate", G_CALLBACK(on_activate), &app);
    g_signal_connect(app.gtk.get(), "handle-local-options", G_CALLBACK(on_local_options), &app);
    g_signal_connect(app.gtk.get(), "command-line", G_CALLBACK(on_command_line), &app);
    g_signal_connect(app.gtk.get(), "open", G_CALLBACK(on_open), &app);
    g_signal_connect(app.gtk.get(), "shutdown", G_CALLBACK(on_shutdown), &app);

    // GLib gets the program's name alone: it would read the arguments as
    // options and file names (a text without a scheme loses what follows its
    // "?") and send them on as strings (a byte that is not UTF-8 is refused).
    // They travel in the launch's options instead, as they are.
    app.arguments = std::move(arguments);
    char* argv[] = {program.data(), nullptr};
    int const status = g_application_run(G_APPLICATION(app.gtk.get()), 1, argv);
    std::fflush(nullptr);
    std::_Exit(status);
}

Builder& Builder::setup(SetupHook hook) {
    setup_ = std::move(hook);
    return *this;
}

Builder& Builder::commands(CommandHandler handler) {
    commands_ = std::move(handler);
    return *this;
}

Result<App> Builder::build(AppContext context) {
    auto plan = plan_of(std::move(context));
    if (!plan) return plan.error();
    return build(std::move(*plan));
}

Result<App> Builder::build(ShellPlan plan) {
    if (!g_application_id_is_valid(plan.identifier.c_str()))
        return fail("the bundle identifier \"" + plan.identifier + "\" is not a valid application id");
    if (!plan.serve) return fail("the application context has no embedded-asset table");
    std::set<std::string> labels;
    for (auto const& w : plan.windows) {
        if (w.label.empty()) return fail("a window has an empty label");
        if (!labels.insert(w.label).second) return fail("the window label \"" + w.label + "\" is used twice");
        if (w.width <= 0 || w.height <= 0) return fail("the window \"" + w.label + "\" has no size");
    }
    if (!plan.window_icon_rgba.empty() && plan.window_icon_rgba.size() != WINDOW_ICON_SIDE * WINDOW_ICON_SIDE * 4)
        return fail("the default window icon is not 32 x 32 RGBA");
    auto state = std::make_unique<AppState>();
    for (auto const& w : plan.windows) state->windows.push_back(ShellWindow{w});
    state->plan = std::move(plan);
    state->store = std::move(store_);
    state->setup = std::move(setup_);
    state->commands = std::move(commands_);
    return App(std::move(state));
}

Result<std::filesystem::path> config_folder_of(std::string_view identifier) {
    if (identifier.empty()) return fail("no bundle identifier");
    char const* base = g_get_user_config_dir();
    if (!base || !*base || base[0] != '/') return fail("the user configuration folder is unknown");
    return std::filesystem::path(base) / std::string(identifier);
}

}  // namespace talvern::window_shell
