#pragma once
#include "support/result.hpp"
#include "window_shell/shell_spec.hpp"

namespace talvern {

// The application context, built and turned into what the window shell builds from.
Result<window_shell::ShellSpec> app_spec();

}  // namespace talvern
