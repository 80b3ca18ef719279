/*
 * Test helpers for files and the environment. TempDir makes a unique folder from a mkdtemp pattern
 * and deletes it with everything inside. slurp and spit read and write whole files as raw bytes.
 * ScopedEnv changes one environment variable for a scope. Neither class can be copied, so each
 * removal or restore runs once.
 */
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace talvern::testing {

// A fresh folder under the temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "talvern-test-XXXXXX").string();
        // mkdtemp rewrites the six X characters in place, so it needs the writable buffer that
        // pattern.data() gives.
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ec;
        // Owner rights are added back first, so folders a test made unreadable or unwritable can
        // still be emptied. The error code keeps the destructor from throwing.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(TempDir const&) = delete;
    TempDir& operator=(TempDir const&) = delete;
    std::filesystem::path const& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline std::string slurp(std::filesystem::path const& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void spit(std::filesystem::path const& path, std::string_view bytes) {
    // Parent folders are made first, so a nested path such as b / "usr/pipe" can be written in one
    // call.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(char const* name, char const* value) : name_(name) {
        // The old value is kept before the change. A variable that was unset leaves old_ empty,
        // and the destructor then unsets it again.
        if (char const* old = ::getenv(name)) old_ = std::string(old);
        // A null value unsets the variable for the scope.
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ScopedEnv(ScopedEnv const&) = delete;
    ScopedEnv& operator=(ScopedEnv const&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace talvern::testing
