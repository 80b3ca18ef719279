#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace talvern {

// The text of every script element without a src attribute, in document
// order, as the browser hashes it: line breaks (CR LF, lone CR) become LF.
// Comments and the raw text of style, textarea, title and the like hide
// what looks like a script inside them.
std::vector<std::string> inline_scripts(std::string_view html);

}  // namespace talvern
