#include "window_shell/launch_arguments.hpp"

#include <fstream>
#include <iterator>

namespace talvern::window_shell {

namespace {
constexpr char ARGUMENTS_KEY[] = "window-shell-arguments";
}

// Read from /proc rather than main's argv: the program's main hands nothing on.
std::vector<std::string> process_arguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    std::string::size_type start = 0;
    while (start < all.size()) {
        auto end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        args.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return args;
}

void carry_arguments(GVariantDict* options, std::vector<std::string> const& args) {
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE_BYTESTRING_ARRAY);
    for (auto const& arg : args)
        g_variant_builder_add_value(
            &list, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, arg.data(), arg.size(), sizeof(char)));
    g_variant_dict_insert_value(options, ARGUMENTS_KEY, g_variant_builder_end(&list));
}

std::optional<std::vector<std::string>> carried_arguments(GVariantDict* options) {
    if (!options) return std::nullopt;
    g_autoptr(GVariant) list = g_variant_dict_lookup_value(options, ARGUMENTS_KEY, G_VARIANT_TYPE_BYTESTRING_ARRAY);
    if (!list) return std::nullopt;
    std::vector<std::string> args;
    gsize const count = g_variant_n_children(list);
    args.reserve(count);
    for (gsize i = 0; i < count; ++i) {
        g_autoptr(GVariant) item = g_variant_get_child_value(list, i);
        gsize size = 0;
        auto const* bytes = static_cast<char const*>(g_variant_get_fixed_array(item, &size, sizeof(char)));
        args.emplace_back(bytes ? bytes : "", bytes ? size : 0);
    }
    return args;
}

}  // namespace talvern::window_shell
