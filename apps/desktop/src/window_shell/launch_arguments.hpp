#pragma once
// A launch's arguments, as the process got them, on their way to the primary
// instance; seen only by the shell's sources.
#include <glib.h>

#include <optional>
#include <string>
#include <vector>

namespace talvern::window_shell {

// Puts the arguments into a launch's options, which GLib hands to the
// primary instance whole (over D-Bus on a later launch), one byte array
// each: no encoding is assumed, so none can be refused.
void carry_arguments(GVariantDict* options, std::vector<std::string> const& args);
// The arguments as a floating array of byte strings.
GVariant* byte_strings(std::vector<std::string> const& args);
// The arguments a launch carried, each as it was sent; nothing when its
// options hold none in that form.
std::optional<std::vector<std::string>> carried_arguments(GVariantDict* options);

}  // namespace talvern::window_shell
