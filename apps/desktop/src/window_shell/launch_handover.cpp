#include "window_shell/launch_handover.hpp"

#include <cstdio>
#include <utility>

#include "window_shell/launch_arguments.hpp"

namespace talvern::window_shell {

namespace {

// An idle window answers within milliseconds. A busy one holds its only
// thread for as long as a feed check (up to 30 s) or an install takes, and a
// person who opened a link expects it kept within moments; after this the
// launch stores the links itself.
constexpr guint WINDOW_WAIT_MS = 3000;
// Once the window has claimed the arguments it is storing them on its thread:
// two small files and a raise. Past this it is stuck there, and the launch
// cannot tell whether the files were written.
constexpr guint TAKEN_WAIT_MS = 10000;
// The launch answers a claim from its idle loop at once; the window's thread
// is held while it waits, so a launch that is not scheduled by then stores
// its arguments itself.
constexpr gint CLAIM_WAIT_MS = 2000;
// The bus daemon answers a name request at once; a bus that does not is
// treated as no bus.
constexpr gint BUS_WAIT_MS = 5000;

constexpr char LAUNCH_KEY[] = "window-shell-launch";
constexpr char LAUNCH_PATH[] = "/org/gtk/Application/CommandLine";
constexpr char LAUNCH_INTERFACE[] = "window_shell.Launch";
constexpr char LAUNCH_XML[] =
    "<node>"
    "  <interface name='org.gtk.private.CommandLine'>"
    "    <method name='Print'><arg type='s' name='message' direction='in'/></method>"
    "    <method name='PrintError'><arg type='s' name='message' direction='in'/></method>"
    "  </interface>"
    "  <interface name='window_shell.Launch'>"
    "    <method name='Claim'><arg type='b' name='taken' direction='out'/></method>"
    "  </interface>"
    "</node>";

// The object path GApplication gives an application id.
std::string application_path(std::string const& identifier) {
    std::string path = "/" + identifier;
    for (char& c : path) {
        if (c == '.') c = '/';
        if (c == '-') c = '_';
    }
    return path;
}

struct Launch {
    enum class Stage { waiting, claimed, done };
    Handover const& handover;
    GMainLoop* loop = nullptr;
    Stage stage = Stage::waiting;
    guint timer = 0;
    int status = 0;
};

void finish(Launch& launch, int status, std::string const& message = "") {
    if (launch.stage == Launch::Stage::done) return;
    launch.stage = Launch::Stage::done;
    if (launch.timer) g_source_remove(std::exchange(launch.timer, 0));
    if (!message.empty()) std::fprintf(stderr, "%s: %s\n", launch.handover.product_name.c_str(), message.c_str());
    launch.status = status;
    g_main_loop_quit(launch.loop);
}

// The window did not take the arguments: this launch writes them itself, as
// the window would have.
void store_here(Launch& launch) {
    auto stored = launch.handover.store(launch.handover.arguments);
    if (stored)
        finish(launch, 0);
    else
        finish(launch, 1, "the links could not be stored: " + stored.error_text());
}

gboolean window_wait_over(gpointer data) {
    auto& launch = *static_cast<Launch*>(data);
    launch.timer = 0;
    if (launch.stage == Launch::Stage::waiting) store_here(launch);
    return G_SOURCE_REMOVE;
}

gboolean taken_wait_over(gpointer data) {
    auto& launch = *static_cast<Launch*>(data);
    launch.timer = 0;
    finish(launch, 1,
           "the running window took the links but has not said within " + std::to_string(TAKEN_WAIT_MS / 1000) +
               " s whether it stored them");
    return G_SOURCE_REMOVE;
}

void launch_method(GDBusConnection*, char const*, char const*, char const* interface, char const* method,
                   GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto& launch = *static_cast<Launch*>(data);
    if (g_strcmp0(interface, LAUNCH_INTERFACE) == 0 && g_strcmp0(method, "Claim") == 0) {
        // Exactly one of the window and this launch stores the arguments:
        // whichever of the claim and the wait's end comes first here.
        bool const taken = launch.stage == Launch::Stage::waiting;
        if (taken) {
            launch.stage = Launch::Stage::claimed;
            if (launch.timer) g_source_remove(launch.timer);
            launch.timer = g_timeout_add(TAKEN_WAIT_MS, taken_wait_over, &launch);
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", taken));
        return;
    }
    char const* message = "";
    g_variant_get(parameters, "(&s)", &message);
    std::fputs(message, g_strcmp0(method, "Print") == 0 ? stdout : stderr);
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

void answered(GObject* source, GAsyncResult* result, gpointer data) {
    auto& launch = *static_cast<Launch*>(data);
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (launch.stage == Launch::Stage::done) return;
    if (reply) {
        gint status = 0;
        g_variant_get(reply, "(i)", &status);
        if (status == HANDOVER_DECLINED)
            store_here(launch);
        else
            finish(launch, status);
        return;
    }
    // A window that never claimed the arguments has not stored them.
    if (launch.stage == Launch::Stage::waiting)
        store_here(launch);
    else
        finish(launch, 1,
               std::string("the running window took the links and ended before it said it stored them: ") +
                   error->message);
}

GVariant* platform_data(Handover const& handover, char const* unique_name) {
    GVariantDict options;
    g_variant_dict_init(&options, nullptr);
    carry_arguments(&options, handover.arguments);
    g_variant_dict_insert(&options, LAUNCH_KEY, "s", unique_name);
    GVariantBuilder data;
    g_variant_builder_init(&data, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&data, "{sv}", "options", g_variant_dict_end(&options));
    // The launch's feedback ends when the window is presented with its ID;
    // GtkApplication reads the first key on X11, the second on Wayland.
    if (!handover.startup_id.empty() && g_utf8_validate(handover.startup_id.c_str(), -1, nullptr))
        for (char const* key : {"desktop-startup-id", "activation-token"})
            g_variant_builder_add(&data, "{sv}", key, g_variant_new_string(handover.startup_id.c_str()));
    return g_variant_builder_end(&data);
}

}  // namespace

BusName claim_bus_name(std::string const& identifier) {
    BusName name;
    name.bus = GObjectPtr<GDBusConnection>(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!name.bus) return name;
    // DBUS_NAME_FLAG_DO_NOT_QUEUE; GApplication's own request then finds
    // this connection the owner already and makes it the primary instance.
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
        name.bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", identifier.c_str(), 0x4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, BUS_WAIT_MS,
        nullptr, nullptr);
    guint32 answer = 1;
    if (reply) g_variant_get(reply, "(u)", &answer);
    name.primary = answer != 3;  // DBUS_REQUEST_NAME_REPLY_EXISTS
    return name;
}

int hand_over(GDBusConnection* bus, Handover const& handover) {
    Launch launch{handover};
    g_autoptr(GMainLoop) loop = g_main_loop_new(nullptr, FALSE);
    launch.loop = loop;

    g_autoptr(GDBusNodeInfo) node = g_dbus_node_info_new_for_xml(LAUNCH_XML, nullptr);
    static GDBusInterfaceVTable const vtable{launch_method, nullptr, nullptr, {}};
    guint ids[2] = {0, 0};
    for (int i = 0; i < 2; ++i)
        ids[i] = g_dbus_connection_register_object(bus, LAUNCH_PATH, node->interfaces[i], &vtable, &launch, nullptr,
                                                   nullptr);

    std::vector<std::string> const program{handover.program};
    g_dbus_connection_call(bus, handover.identifier.c_str(), application_path(handover.identifier).c_str(),
                           "org.gtk.Application", "CommandLine",
                           g_variant_new("(o@aay@a{sv})", LAUNCH_PATH, byte_strings(program),
                                         platform_data(handover, g_dbus_connection_get_unique_name(bus))),
                           G_VARIANT_TYPE("(i)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, G_MAXINT, nullptr, answered,
                           &launch);
    launch.timer = g_timeout_add(WINDOW_WAIT_MS, window_wait_over, &launch);
    g_main_loop_run(loop);

    for (guint id : ids)
        if (id) g_dbus_connection_unregister_object(bus, id);
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    return launch.status;
}

bool launch_lets_go(GDBusConnection* bus, GVariantDict* options) {
    char const* name = nullptr;
    if (!options || !g_variant_dict_lookup(options, LAUNCH_KEY, "&s", &name)) return true;
    if (!bus || !g_dbus_is_unique_name(name)) return false;
    g_autoptr(GVariant) reply =
        g_dbus_connection_call_sync(bus, name, LAUNCH_PATH, LAUNCH_INTERFACE, "Claim", nullptr, G_VARIANT_TYPE("(b)"),
                                    G_DBUS_CALL_FLAGS_NO_AUTO_START, CLAIM_WAIT_MS, nullptr, nullptr);
    gboolean taken = FALSE;
    if (reply) g_variant_get(reply, "(b)", &taken);
    return taken;
}

}  // namespace talvern::window_shell
