#pragma once
#include <string>

#include "support/result.hpp"
#include "window_shell/context_records.hpp"

namespace talvern {

using AppContext = window_shell::AppContext;

// The policy of the embedded pages: seven directives joined by "; ".
std::string content_security_policy();

// The application context with every compiled-in value, around the given
// table. Fails only when a constant does not parse, with the parser's text.
Result<AppContext> build_app_context(window_shell::AssetTable table);
// The same around the embedded-asset table compiled into the program.
Result<AppContext> build_app_context();

}  // namespace talvern
