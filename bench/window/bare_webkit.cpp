// A bare WebKitGTK window on one address, sized as the application's main
// window: the baseline the application's cold start is set against. It runs
// with the engine settings the application sets for itself, so that the two
// differ only by what the application does around the engine.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdio>

#include "window_shell/engine_settings.hpp"

namespace {

void activate(GtkApplication* app, gpointer address) {
    GtkWidget* window = gtk_application_window_new(app);
    gtk_window_set_title(GTK_WINDOW(window), "bare WebKitGTK");
    gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
    GtkWidget* view = webkit_web_view_new();
    gtk_window_set_child(GTK_WINDOW(window), view);
    gtk_window_present(GTK_WINDOW(window));
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), static_cast<char const*>(address));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_bare_webkit URL\n");
        return 2;
    }
    talvern::window_shell::choose_engine_settings();
    GtkApplication* app = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
    g_signal_connect(app, "activate", G_CALLBACK(activate), argv[1]);
    char* args[] = {argv[0], nullptr};
    int const status = g_application_run(G_APPLICATION(app), 1, args);
    g_object_unref(app);
    return status;
}
