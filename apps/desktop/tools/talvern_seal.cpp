// talvern-seal: seals an application bundle for the updater, or prints the
// identity of a public key, the value of TALVERN_SIGNING_IDENTITY.
//   talvern-seal seal --key PRIVATE.pem BUNDLE
//   talvern-seal identity PUBLIC.pem
// A sealed bundle is released zipped with its folders and links kept:
//   zip -ry TALVERN.app.zip TALVERN.app
#include <cstdio>
#include <string>
#include <string_view>

#include "support/files.hpp"
#include "update/bundle_sealing.hpp"

namespace {

int usage() {
    std::fputs(
        "usage: talvern-seal seal --key PRIVATE.pem BUNDLE\n"
        "       talvern-seal identity PUBLIC.pem\n"
        "Zip a sealed bundle with its folders and links kept, from the folder that holds it:\n"
        "  zip -ry TALVERN.app.zip TALVERN.app\n"
        "An archive without folder entries loses empty folders, and the folders it only\n"
        "implies unpack as 0755 whatever the bundle had.\n",
        stderr);
    return 2;
}

int report(std::string_view what, std::string const& text) {
    std::fprintf(stderr, "talvern-seal: %.*s: %s\n", static_cast<int>(what.size()), what.data(), text.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace talvern;
    std::string_view const command = argc > 1 ? argv[1] : "";
    if (command == "identity" && argc == 3) {
        auto pem = read_whole(argv[2]);
        if (!pem) return report(argv[2], pem.error_text());
        auto identity = seal_identity(*pem);
        if (!identity) return report(argv[2], identity.error_text());
        std::printf("%s\n", identity->c_str());
        return 0;
    }
    if (command == "seal" && argc == 5 && std::string_view(argv[2]) == "--key") {
        auto pem = read_whole(argv[3]);
        if (!pem) return report(argv[3], pem.error_text());
        auto identity = seal_bundle(argv[4], *pem);
        if (!identity) return report(argv[4], identity.error_text());
        std::printf("%s\n", identity->c_str());
        return 0;
    }
    return usage();
}
