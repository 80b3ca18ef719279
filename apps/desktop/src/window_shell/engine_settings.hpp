#pragma once

namespace talvern::window_shell {

// Chooses the engine's settings for this process before GTK starts. Each is
// an environment variable, so a value the user set stays.
void choose_engine_settings();

}  // namespace talvern::window_shell
