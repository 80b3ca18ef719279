#pragma once
#include "window_shell/call.hpp"

namespace talvern {

// The thirteen page-script commands, selected by exact name. Answers the
// call and gives true for one of them; gives false, answering nothing, for
// any other name.
bool command_handler(window_shell::CommandCall& call);

}  // namespace talvern
