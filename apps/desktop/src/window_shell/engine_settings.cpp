#include "window_shell/engine_settings.hpp"

#include <glib.h>

namespace talvern::window_shell {

void choose_engine_settings() {
    // Under Xvfb and on some drivers the DMA-BUF renderer leaves windows blank.
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
    // The window holds one web view, which WebKit composites in its own
    // process; GTK's GL renderer only adds a GL context of its own to start
    // and keep (half a second and a third of the memory on software GL).
    g_setenv("GSK_RENDERER", "cairo", FALSE);
}

}  // namespace talvern::window_shell
