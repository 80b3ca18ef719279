#pragma once
#include "window_shell/app_context.hpp"
#include "window_shell/shell_plan.hpp"

namespace talvern::window_shell {

// What the shell builds from, taken from an application context: its windows,
// its bridge scripts, serving through the asset table with the configured
// policy completed per load, and admission by the grant set.
ShellPlan plan_of(AppContext context);

}  // namespace talvern::window_shell
