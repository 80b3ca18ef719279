/*
 * Tests how an application bundle is sealed and checked. The fixture writes a fresh key pair and a
 * sample bundle. The bundle is then sealed through the command-line tool or through seal_bundle,
 * and checked with seal_holds against the identity derived from the public key. The tests fix the
 * tool's output and exit codes and the manifest's exact text. They also fix which identities and
 * paths the check accepts. Links inside the bundle must seal. Each entry no bundle may hold must
 * be refused both when sealing and when checking.
 */
#include "update/bundle_seal.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "update/bundle_sealing.hpp"
#include "update_fixture.hpp"

namespace talvern {
namespace {

using namespace talvern::testing;

// Lowercase hex SHA-256 of the given bytes, computed with OpenSSL, so the expected manifest can
// carry the same digests the sealer computes.
std::string sha256_hex(std::string_view bytes) {
    unsigned char digest[32];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
    std::string out;
    char buffer[3];
    // Each digest byte becomes two hex digits, so 32 bytes give 64 characters. The buffer holds
    // two digits and the terminator.
    for (unsigned k = 0; k < size; ++k) {
        std::snprintf(buffer, sizeof buffer, "%02x", digest[k]);
        out += buffer;
    }
    return out;
}

// Members are initialized in declaration order, so tmp exists before the key and bundle paths are
// derived from it.
class Seal : public ::testing::Test {
protected:
    TempDir tmp;
    KeyPair const key = make_key_pair();
    fs::path const key_file = tmp / "key.pem";
    fs::path const public_file = tmp / "key.pub";
    fs::path const bundle = tmp / "TALVERN.app";
    std::string identity;

    void SetUp() override {
        spit(key_file, key.private_pem);
        spit(public_file, key.public_pem);
        // The identity comes from the public key alone, so it can be compared with what the tool
        // prints.
        identity = *seal_identity(key.public_pem);
        make_bundle(bundle);
    }
};

TEST_F(Seal, ToolPrintsTheIdentityAndSeals) {
    auto shown = run_seal_tool({"identity", public_file.string()});
    EXPECT_TRUE(shown.status.success());
    EXPECT_EQ(shown.out, identity + "\n");
    // The identity is "ed25519:" followed by 64 characters, 72 in all.
    EXPECT_EQ(identity.substr(0, 8), "ed25519:");
    EXPECT_EQ(identity.size(), 8u + 64u);

    EXPECT_EQ(seal_with_tool(bundle, key_file), identity);
    EXPECT_TRUE(seal_holds(bundle, identity));
    // Sealing again replaces the old seal.
    EXPECT_EQ(seal_with_tool(bundle, key_file), identity);
    EXPECT_TRUE(seal_holds(bundle, identity));

    // Exit code 1 means the key file is missing or is not a key. Exit code 2 means a wrong command
    // line: "seal" without a key, or no arguments at all.
    EXPECT_EQ(run_seal_tool({"identity", key_file.string() + ".missing"}).status.code, 1);
    EXPECT_EQ(run_seal_tool({"identity", bundle.string() + "/AppRun"}).status.code, 1);
    EXPECT_EQ(run_seal_tool({"seal", bundle.string()}).status.code, 2);
    EXPECT_EQ(run_seal_tool({}).status.code, 2);
}

TEST_F(Seal, ManifestListsEveryEntrySortedByPath) {
    auto manifest = bundle_manifest(bundle, identity);
    ASSERT_TRUE(manifest) << manifest.error_text();
    // The header is followed by one line per entry: kind, octal mode, size, SHA-256 (or "-" for a
    // folder) and path relative to the bundle. The root is "." and the empty folder still gets a
    // line. A link's size and digest are of its target text, so "libdesk.so.1" gives 12.
    std::string const expected = "TALVERN-SEAL 1 " + identity + "\n" +
                                 "folder 0755 0 - .\n"
                                 "file 0755 " +
                                 std::to_string(fs::file_size(bundle / "AppRun")) + " " +
                                 sha256_hex(slurp(bundle / "AppRun")) + " AppRun\n" +
                                 "folder 0755 0 - usr\n"
                                 "folder 0755 0 - usr/bin\n"
                                 "file 0755 20 " +
                                 sha256_hex(
                                     "\x7f"
                                     "ELF pretend program") +
                                 " usr/bin/talvern\n" +
                                 "folder 0755 0 - usr/lib\n"
                                 "link 0777 12 " +
                                 sha256_hex("libdesk.so.1") + " usr/lib/libdesk.so\n" + "file 0644 15 " +
                                 sha256_hex("pretend library") + " usr/lib/libdesk.so.1\n" +
                                 "folder 0755 0 - usr/share\n"
                                 "folder 0755 0 - usr/share/empty\n"
                                 "folder 0755 0 - usr/share/talvern\n"
                                 "file 0644 16 " +
                                 sha256_hex("TALVERN desktop\n") + " usr/share/talvern/readme.txt\n";
    EXPECT_EQ(*manifest, expected);
}

TEST_F(Seal, HoldsOnlyForTheExpectedIdentity) {
    ASSERT_FALSE(seal_with_tool(bundle, key_file).empty());
    EXPECT_TRUE(seal_holds(bundle, identity));
    EXPECT_FALSE(seal_holds(bundle, ""));
    // An identity from any other key fails, and so does the empty identity.
    EXPECT_FALSE(seal_holds(bundle, *seal_identity(make_key_pair().public_pem)));
    // A path inside the bundle is refused, and so is a link to the bundle, even though it names
    // the same tree.
    EXPECT_FALSE(seal_holds(bundle / "AppRun", identity));
    fs::create_directory_symlink(bundle, tmp / "Link.app");
    EXPECT_FALSE(seal_holds(tmp / "Link.app", identity));
}

TEST_F(Seal, InsideLinksAndLoopsSealAndCostNothing) {
    // Two links that name each other, a link from usr/lib up to usr, and a relative link into
    // usr/lib all stay within the bundle's tree. Sealing must still finish and hold.
    fs::create_symlink("loop-b", bundle / "loop-a");
    fs::create_symlink("loop-a", bundle / "loop-b");
    fs::create_directory_symlink("..", bundle / "usr" / "lib" / "up");
    fs::create_symlink("../usr/lib/libdesk.so", bundle / "usr" / "bin" / "lib");
    ASSERT_FALSE(seal_with_tool(bundle, key_file).empty());
    EXPECT_TRUE(seal_holds(bundle, identity));
}

// What a seal can never hold: refused when sealing, and refused by the check
// when it turns up in a sealed bundle (these do not survive unzip, so the
// check meets them directly).
TEST_F(Seal, RefusesWhatNoBundleMayHold) {
    // Each add changes a bundle that was already sealed. It returns false when the system refuses
    // the change, and that case is then skipped instead of failed.
    struct Case {
        std::string_view name;
        std::function<bool(fs::path const&)> add;  // false when this machine cannot make it
    };
    Case const cases[] = {
        {"set-user-id file", [](fs::path const& b) { return ::chmod((b / "usr/bin/talvern").c_str(), 04755) == 0; }},
        {"set-group-id folder", [](fs::path const& b) { return ::chmod((b / "usr/lib").c_str(), 02755) == 0; }},
        // unzip drops the sticky bit: a release sealed with it could never install.
        {"sticky folder", [](fs::path const& b) { return ::chmod((b / "usr/share").c_str(), 01755) == 0; }},
        {"sticky file", [](fs::path const& b) { return ::chmod((b / "usr/bin/talvern").c_str(), 01755) == 0; }},
        {"sticky bundle folder", [](fs::path const& b) { return ::chmod(b.c_str(), 01755) == 0; }},
        {"pipe", [](fs::path const& b) { return ::mkfifo((b / "usr/pipe").c_str(), 0644) == 0; }},
        {"socket",
         [](fs::path const& b) {
             int const fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             auto const path = (b / "sock").string();
             // sun_path has a fixed size, so a temporary path too long for it skips the case.
             if (path.size() >= sizeof address.sun_path) return false;
             std::strcpy(address.sun_path, path.c_str());
             bool const made = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
             ::close(fd);
             return made;
         }},
        {"device",
         [](fs::path const& b) { return ::mknod((b / "usr/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }},
        {"link to /etc/passwd",
         [](fs::path const& b) { return ::symlink("/etc/passwd", (b / "passwd").c_str()) == 0; }},
        {"link climbing out",
         [](fs::path const& b) { return ::symlink("../../..", (b / "usr/lib/out").c_str()) == 0; }},
        {"link down then out", [](fs::path const& b) { return ::symlink("lib/../../..", (b / "usr/x").c_str()) == 0; }},
        {"file the group may write to",
         [](fs::path const& b) { return ::chmod((b / "usr/bin/talvern").c_str(), 0775) == 0; }},
        {"folder everyone may write to", [](fs::path const& b) { return ::chmod((b / "usr/lib").c_str(), 0777) == 0; }},
        {"bundle folder the group may write to", [](fs::path const& b) { return ::chmod(b.c_str(), 0775) == 0; }},
        {"name with a line feed",
         [](fs::path const& b) {
             spit(b / "two\nlines", "x");
             return true;
         }},
        {"name with a backslash",
         [](fs::path const& b) {
             spit(b / "back\\slash", "x");
             return true;
         }},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder and bundle, so no change carries over into the next case.
        TempDir case_dir;
        fs::path const fresh = case_dir / "TALVERN.app";
        make_bundle(fresh);
        // The bundle is sealed before the change, so seal_holds meets the bad entry in a sealed
        // tree. seal_bundle is then given the changed tree and must refuse it too.
        ASSERT_FALSE(seal_with_tool(fresh, key_file).empty());
        if (!c.add(fresh)) {
            std::cout << "skipped on this machine: " << c.name << "\n";
            continue;
        }
        EXPECT_FALSE(seal_holds(fresh, identity));
        EXPECT_FALSE(seal_bundle(fresh, key.private_pem));
    }
}

// A manifest that names an outside link, signed by the trusted key itself,
// still fails: the tree is read by the check's own rules.
TEST_F(Seal, RefusesAnOutsideLinkEvenWhenTheManifestNamesIt) {
    ASSERT_FALSE(seal_with_tool(bundle, key_file).empty());
    fs::create_symlink("/etc/passwd", bundle / "passwd");
    auto const seal = bundle / "_CodeSignature";
    auto manifest = slurp(seal / "CodeResources");
    // 11 is the length of "/etc/passwd". The line goes before "folder 0755 0 - usr", which keeps
    // the manifest sorted, since "passwd" falls between "AppRun" and "usr".
    auto const line = "link 0777 11 " + sha256_hex("/etc/passwd") + " passwd\n";
    auto const at = manifest.find("folder 0755 0 - usr\n");
    manifest.insert(at, line);
    spit(seal / "CodeResources", manifest);
    // The manifest is signed again with the real key, so only the link's outside target can make
    // the check fail.
    spit(seal / "signature", sign_bytes(key.private_pem, manifest));
    EXPECT_FALSE(seal_holds(bundle, identity));
}

}  // namespace
}  // namespace talvern
