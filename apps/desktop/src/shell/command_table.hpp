#pragma once
#include <string>
#include <vector>

#include "window_shell/call.hpp"

namespace talvern {

// The thirteen page-script commands, selected by exact name. Answers the
// call and gives true for one of them; gives false, answering nothing, for
// any other name.
bool command_handler(window_shell::CommandCall& call);

// The names of those commands, in ascending order: the ones the grant
// declaration admits.
std::vector<std::string> command_names();

}  // namespace talvern
