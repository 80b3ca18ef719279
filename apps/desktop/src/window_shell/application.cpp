#include "window_shell/application.hpp"

#include <libsoup/soup.h>
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

#include "window_shell/app_state.hpp"
#include "window_shell/context_plan.hpp"
#include "window_shell/engine_settings.hpp"
#include "window_shell/ipc_request.hpp"

namespace talvern::window_shell {

namespace {

// The process's own arguments: the shell reads them itself, as the OS hands
// opened URLs to the application.
std::vector<std::string> process_arguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    std::string::size_type start = 0;
    while (start < all.size()) {
        auto end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        args.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return args;
}

std::string read_body(WebKitURISchemeRequest* request) {
    std::string body;
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    if (!stream) return body;
    GObjectPtr<GInputStream> owned(stream);
    char buffer[16384];
    for (;;) {
        gssize got = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr);
        if (got <= 0) break;
        body.append(buffer, static_cast<std::size_t>(got));
    }
    return body;
}

void finish(WebKitURISchemeRequest* request, int status, std::string_view media_type, std::string body,
            std::vector<std::pair<std::string, std::string>> const& headers) {
    auto* bytes = new std::string(std::move(body));
    GBytes* data = g_bytes_new_with_free_func(
        bytes->data(), bytes->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, bytes);
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(data));
    gint64 const length = static_cast<gint64>(g_bytes_get_size(data));
    g_bytes_unref(data);
    GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), length));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
    std::string const type(media_type);
    webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
    SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (auto const& [name, value] : headers) soup_message_headers_append(h, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), h);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void serve_page(WebKitURISchemeRequest* request, gpointer data) {
    auto* app = static_cast<AppState*>(data);
    char const* path = webkit_uri_scheme_request_get_path(request);
    std::optional<ServedPage> page = app->spec.serve ? app->spec.serve(path ? path : "") : std::nullopt;
    if (!page) {
        GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no embedded file answers %s", path ? path : "");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    std::vector<std::pair<std::string, std::string>> headers;
    if (page->policy) headers.emplace_back("Content-Security-Policy", *page->policy);
    finish(request, page->status, page->media_type, std::move(page->body), headers);
}

void serve_call(WebKitURISchemeRequest* request, gpointer data) {
    auto* app = static_cast<AppState*>(data);
    std::string const method =
        webkit_uri_scheme_request_get_http_method(request) ? webkit_uri_scheme_request_get_http_method(request) : "GET";
    SoupMessageHeaders* in_headers = webkit_uri_scheme_request_get_http_headers(request);
    char const* origin_header = in_headers ? soup_message_headers_get_one(in_headers, "Origin") : nullptr;
    std::string const origin_text = origin_header ? origin_header : "null";
    std::vector<std::pair<std::string, std::string>> headers{
        {"Access-Control-Allow-Origin", origin_text}, {"Cache-Control", "no-store"}, {"Vary", "Origin"}};

    if (method == "OPTIONS") {
        headers.emplace_back("Access-Control-Allow-Methods", "POST");
        headers.emplace_back("Access-Control-Allow-Headers", "Content-Type");
        finish(request, 204, "text/plain", "", headers);
        return;
    }

    auto reply = [&](Outcome outcome) {
        finish(request, outcome.ok ? 200 : 400, "application/json", std::move(outcome.json), headers);
    };
    auto address = parse_ipc_address(webkit_uri_scheme_request_get_uri(request));
    std::string const command = address ? address->command : std::string();
    std::string const body = read_body(request);
    CommandCall call(command, body, address && address->raw, &app->store, reply);

    // Admission looks at the calling frame's origin only: the web view's own
    // address says nothing about which frame posted.
    ShellWindow* caller = app->window_of(webkit_uri_scheme_request_get_web_view(request));
    auto origin = classify_origin(origin_text);
    if (!address || method != "POST" || !caller || !origin) {
        call.reject(not_admitted_text(command, origin_text));
        return;
    }
    CallSite const site{command, origin->kind, origin->origin, caller->spec.label};
    if (!app->spec.admits || !app->spec.admits(site)) {
        call.reject(not_admitted_text(command, origin->origin));
        return;
    }
    bool handled = false;
    if (command.starts_with("plugin:"))
        handled = serve_builtin(*app, *caller, call);
    else if (app->commands)
        handled = app->commands(call);
    if (!handled || !call.answered()) call.reject(not_found_text(command));
}

void deliver(AppState& app, RunEvent const& event) {
    if (app.events) app.events(*app.owner, event);
}

void make_windows(AppState& app) {
    for (auto& w : app.windows) {
        if (!w.spec.create_at_start) continue;
        GtkWidget* window = gtk_application_window_new(app.gtk.get());
        gtk_window_set_title(GTK_WINDOW(window), w.spec.title.c_str());
        gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(w.spec.width),
                                    static_cast<int>(w.spec.height));
        gtk_window_set_resizable(GTK_WINDOW(window), w.spec.resizable);
        gtk_window_set_decorated(GTK_WINDOW(window), w.spec.decorations);

        GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
        for (auto const& source : app.spec.bridge_scripts) {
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
        if (w.spec.min_width || w.spec.min_height)
            gtk_widget_set_size_request(view, static_cast<int>(w.spec.min_width.value_or(-1)),
                                        static_cast<int>(w.spec.min_height.value_or(-1)));
        gtk_window_set_child(GTK_WINDOW(window), view);
        w.window = GTK_WINDOW(window);
        w.view = WEBKIT_WEB_VIEW(view);
        gtk_window_present(GTK_WINDOW(window));
    }
}

void load_pages(AppState& app) {
    for (auto& w : app.windows)
        if (w.view) webkit_web_view_load_uri(w.view, start_address(w.spec.start_page).c_str());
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
    if (g_getenv("WEBKIT_INSPECTOR_SERVER")) webkit_web_context_set_automation_allowed(context, TRUE);
}

// The windows exist before the setup hook runs; their pages load after it
// has returned, and after the URLs of a first launch have been handed over.
void start(AppState& app, std::vector<std::string> const& urls) {
    if (app.started) {
        if (!urls.empty()) deliver(app, RunEvent{RunEvent::Kind::opened, urls});
        return;
    }
    app.started = true;
    make_windows(app);
    if (app.setup) {
        auto done = app.setup(*app.owner);
        if (!done) {
            std::fprintf(stderr, "setup hook failed: %s\n", done.error_text().c_str());
            g_application_quit(G_APPLICATION(app.gtk.get()));
            return;
        }
    }
    if (!urls.empty()) deliver(app, RunEvent{RunEvent::Kind::opened, urls});
    load_pages(app);
    deliver(app, RunEvent{RunEvent::Kind::ready, {}});
}

void on_startup(GApplication*, gpointer data) { register_schemes(*static_cast<AppState*>(data)); }
void on_activate(GApplication*, gpointer data) { start(*static_cast<AppState*>(data), {}); }

void on_open(GApplication*, GFile** files, gint count, gchar const*, gpointer data) {
    std::vector<std::string> urls;
    for (gint i = 0; i < count; ++i) {
        char* uri = g_file_get_uri(files[i]);
        if (uri) urls.emplace_back(uri);
        g_free(uri);
    }
    start(*static_cast<AppState*>(data), urls);
}

void on_shutdown(GApplication*, gpointer data) {
    deliver(*static_cast<AppState*>(data), RunEvent{RunEvent::Kind::exit, {}});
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

Result<std::filesystem::path> App::config_folder() const { return config_folder_of(state_->spec.identifier); }

void App::run(RunEventHandler handler) {
    AppState& app = *state_;
    app.events = std::move(handler);
    choose_engine_settings();
    app.gtk = GObjectPtr<GtkApplication>(gtk_application_new(app.spec.identifier.c_str(), G_APPLICATION_HANDLES_OPEN));
    g_signal_connect(app.gtk.get(), "startup", G_CALLBACK(on_startup), &app);
    g_signal_connect(app.gtk.get(), "activate", G_CALLBACK(on_activate), &app);
    g_signal_connect(app.gtk.get(), "open", G_CALLBACK(on_open), &app);
    g_signal_connect(app.gtk.get(), "shutdown", G_CALLBACK(on_shutdown), &app);

    auto args = process_arguments();
    if (args.empty()) args.emplace_back(app.spec.product_name);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int const status = g_application_run(G_APPLICATION(app.gtk.get()), static_cast<int>(args.size()), argv.data());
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

Result<App> Builder::build(AppContext context) { return build(plan_of(std::move(context))); }

Result<App> Builder::build(ShellPlan spec) {
    if (!g_application_id_is_valid(spec.identifier.c_str()))
        return fail("the bundle identifier \"" + spec.identifier + "\" is not a valid application id");
    if (!spec.serve) return fail("the application context has no embedded-asset table");
    std::set<std::string> labels;
    for (auto const& w : spec.windows) {
        if (w.label.empty()) return fail("a window has an empty label");
        if (!labels.insert(w.label).second) return fail("the window label \"" + w.label + "\" is used twice");
        if (w.width <= 0 || w.height <= 0) return fail("the window \"" + w.label + "\" has no size");
    }
    if (!spec.window_icon_rgba.empty() && spec.window_icon_rgba.size() != 32 * 32 * 4)
        return fail("the default window icon is not 32 x 32 RGBA");
    auto state = std::make_unique<AppState>();
    for (auto const& w : spec.windows) state->windows.push_back(ShellWindow{w});
    state->spec = std::move(spec);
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
