/*
 * Reads a launch's arguments from argv and moves them through a GVariantDict as an array of byte
 * arrays, so bytes in any encoding pass through unchanged.
 */
#include "window_shell/launch_arguments.hpp"

#include "window_shell/application.hpp"

namespace talvern::window_shell {

namespace {
constexpr char ARGUMENTS_KEY[] = "window-shell-arguments";
}

Result<std::vector<std::string>> launch_arguments(int argc, char const* const* argv) {
    // Fails instead of returning an empty list, and fails on the first null entry.
    if (argc < 1 || !argv) return fail("the process was started without even its program's name");
    std::vector<std::string> args;
    args.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i) {
        if (!argv[i]) return fail("argument " + std::to_string(i) + " of " + std::to_string(argc) + " is missing");
        args.emplace_back(argv[i]);
    }
    return args;
}

void carry_arguments(GVariantDict* options, std::vector<std::string> const& args) {
    // The dict consumes the builder's floating result.
    g_variant_dict_insert_value(options, ARGUMENTS_KEY, byte_strings(args));
}

GVariant* byte_strings(std::vector<std::string> const& args) {
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE_BYTESTRING_ARRAY);
    for (auto const& arg : args)
        g_variant_builder_add_value(
            &list, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, arg.data(), arg.size(), sizeof(char)));
    return g_variant_builder_end(&list);
}

std::optional<std::vector<std::string>> carried_arguments(GVariantDict* options) {
    if (!options) return std::nullopt;
    // A missing key and a value of another type both give nothing.
    g_autoptr(GVariant) list = g_variant_dict_lookup_value(options, ARGUMENTS_KEY, G_VARIANT_TYPE_BYTESTRING_ARRAY);
    if (!list) return std::nullopt;
    std::vector<std::string> args;
    gsize const count = g_variant_n_children(list);
    args.reserve(count);
    for (gsize i = 0; i < count; ++i) {
        g_autoptr(GVariant) item = g_variant_get_child_value(list, i);
        gsize size = 0;
        auto const* bytes = static_cast<char const*>(g_variant_get_fixed_array(item, &size, sizeof(char)));
        // GLib may give a null pointer for an empty array, which becomes an empty argument;
        // lengths come from the array, not from a terminator.
        args.emplace_back(bytes ? bytes : "", bytes ? size : 0);
    }
    return args;
}

}  // namespace talvern::window_shell
