#pragma once
#include "window_shell/grants.hpp"

namespace talvern {

// The application's grant declaration: window "main", the embedded pages,
// loopback, private networks and the mesh, the default sets and the
// thirteen page-script commands.
window_shell::GrantDeclaration grant_declaration();

}  // namespace talvern
