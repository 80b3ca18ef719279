#pragma once
#include "support/result.hpp"
#include "window_shell/context_records.hpp"
#include "window_shell/shell_plan.hpp"

namespace talvern::window_shell {

// What the shell builds from, taken from an application context: its windows,
// its bridge scripts, serving through the asset table with the configured
// policy completed per load, and admission by the grant set. Fails with a
// text naming the first context field or window option that differs from the
// shell's default but is not honoured by it.
Result<ShellPlan> plan_of(AppContext context);

}  // namespace talvern::window_shell
