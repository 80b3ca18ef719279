/*
 * Tests host_log_tail, which reads the host log under the product root named by TALVERN_ROOT and
 * answers either with a JSON object holding the log's last lines or with an error text. Each test
 * makes a LogRoot, which is a temporary folder with TALVERN_ROOT pointing at it. It then puts
 * chosen bytes, links, pipes or sockets at the log path and compares the result, turned into one
 * string by tail, with the expected text. Calls that lower the address-space limit, give up root
 * or might block are made through in_child or as_nobody.
 */
#include "host/host_log.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <thread>

#include "../child_step.hpp"
#include "../temp_dir.hpp"
#include "support/unique_fd.hpp"

using namespace talvern;
using talvern::testing::as_nobody;
using talvern::testing::in_child;
using talvern::testing::ScopedEnv;
using talvern::testing::slurp;
using talvern::testing::spit;
using talvern::testing::TempDir;

namespace {

// A product root whose host log holds `text`.
class LogRoot {
public:
    // dir_ is declared before env_, so the folder exists before TALVERN_ROOT names it, and the
    // variable is restored before the folder is destroyed.
    LogRoot() : env_("TALVERN_ROOT", dir_.path().c_str()) {}
    std::filesystem::path log() const { return dir_ / "var/logs/host.log"; }
    std::filesystem::path const& path() const { return dir_.path(); }
    void write(std::string_view text) const { spit(log(), text); }

private:
    TempDir dir_;
    ScopedEnv env_;
};

std::string numbered(int from, int to) {
    std::string out;
    for (int i = from; i <= to; ++i) out += "line " + std::to_string(i) + "\n";
    return out;
}

// Writes `unit` `count` times to `out`, a block of many units at a time.
void write_repeated(std::ofstream& out, std::string const& unit, std::size_t count) {
    // The number of units in a block of about 1 MiB, at least one; for a 3-byte unit that is
    // 1048576 / 3 = 349525 units, or 1048575 bytes.
    std::size_t const per_block = std::max<std::size_t>(1, (std::size_t{1} << 20) / unit.size());
    std::string block;
    block.reserve(per_block * unit.size());
    // The block is built once with at most count units, and each write sends a prefix of it, so
    // the last, shorter run needs no second buffer.
    for (std::size_t i = 0; i < std::min(per_block, count); ++i) block += unit;
    for (std::size_t left = count; left > 0;) {
        std::size_t const units = std::min(left, per_block);
        out.write(block.data(), static_cast<std::streamsize>(units * unit.size()));
        left -= units;
    }
}

// Builds the answer expected for LF-ended text: each LF closes one line and drops out, so "a\nb\n"
// becomes {"lines":["a","b"]}.
Json lines_of(std::string const& text) {
    Json lines = Json::array();
    for (std::size_t start = 0; start < text.size();) {
        auto const lf = text.find('\n', start);
        lines.push_back(text.substr(start, lf - start));
        start = lf + 1;
    }
    return Json{{"lines", lines}};
}

// Folds success and failure into one string, compact JSON or "error: " plus the error text, so
// each case compares with a single EXPECT_EQ.
std::string tail(std::optional<std::uint64_t> n) {
    auto got = host_log_tail(n);
    return got ? to_compact(*got) : "error: " + got.error_text();
}

// The tail in a process held to 2 GiB of address space (where no sanitizer
// needs more), so that a log read without end runs out of memory rather than
// taking the machine's.
std::string bounded_tail() {
#if !defined(__SANITIZE_ADDRESS__)
    // 2 << 30 is 2 GiB, set as both the soft and the hard limit; under AddressSanitizer no limit
    // is set.
    rlimit const limit{std::uintmax_t{2} << 30, std::uintmax_t{2} << 30};
    ::setrlimit(RLIMIT_AS, &limit);
#endif
    return tail(std::nullopt);
}

}  // namespace

// LF ends a line, and a single CR just before it is dropped. A last line without LF is still
// returned, and a final LF adds no empty line. Any other CR, tab or non-ASCII text is kept as
// written.
TEST(HostLogTail, SplitsLinesAsWritten) {
    struct Case {
        char const* name;
        std::string text;
        char const* lines;
    };
    Case const cases[] = {
        {"empty", "", R"({"lines":[]})"},
        {"lone LF", "\n", R"({"lines":[""]})"},
        {"LF ends", "a\nb\n", R"({"lines":["a","b"]})"},
        {"CR LF ends", "a\r\nb\r\n", R"({"lines":["a","b"]})"},
        {"no end on the last line", "a\nb", R"({"lines":["a","b"]})"},
        {"lone CR at the end stays", "a\nb\r", R"({"lines":["a","b\r"]})"},
        {"CR CR LF loses one CR", "a\r\r\n", R"({"lines":["a\r"]})"},
        {"two LFs in a row", "a\n\nb\n", R"({"lines":["a","","b"]})"},
        {"two LFs at the end", "a\n\n", R"({"lines":["a",""]})"},
        {"LF at the start", "\na", R"({"lines":["","a"]})"},
        {"inner CR and tabs stay", " a\rb\t\n", R"({"lines":[" a\rb\t"]})"},
        {"text outside ASCII", "caf\u00e9 \u2014 \U0001F600\n", "{\"lines\":[\"caf\u00e9 \u2014 \U0001F600\"]}"},
    };
    // One root serves every case, and each case writes the log anew before reading it.
    LogRoot root;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        root.write(c.text);
        EXPECT_EQ(tail(std::nullopt), c.lines);
    }
}

// With 500 lines, an absent count gives the last 80 (421 to 500). Counts 0 and 1 give one line, 3
// gives three, and 400 or more give 400 (101 to 500). A shorter log gives all it has.
TEST(HostLogTail, CountsAreHeldBetweenOneAndFourHundred) {
    struct Case {
        std::optional<std::uint64_t> n;
        int from;
    };
    Case const cases[] = {
        {std::nullopt, 421}, {0, 500}, {1, 500}, {3, 498}, {400, 101}, {401, 101}, {5000, 101}, {UINT64_MAX, 101},
    };
    LogRoot root;
    root.write(numbered(1, 500));
    for (auto const& c : cases) {
        SCOPED_TRACE(c.n ? std::to_string(*c.n) : "absent");
        EXPECT_EQ(tail(c.n), to_compact(lines_of(numbered(c.from, 500))));
    }
    root.write(numbered(1, 3));
    EXPECT_EQ(tail(5), to_compact(lines_of(numbered(1, 3))));
}

// An 8 MiB line (8 << 20 bytes) is returned in full as the one last line, not cut at any buffer
// size.
TEST(HostLogTail, ALongLineComesWhole) {
    LogRoot root;
    std::string const long_line(8 << 20, 'x');
    root.write("before\n" + long_line + "\n");
    auto got = host_log_tail(1);
    ASSERT_TRUE(got);
    EXPECT_EQ((*got)["lines"], Json::array({long_line}));
}

TEST(HostLogTail, InvalidUtf8AnywhereFails) {
    LogRoot root;
    root.write("line \xff\n" + numbered(2, 500));
    EXPECT_EQ(tail(1), "error: stream did not contain valid UTF-8");
    root.write(numbered(1, 499) + "cut \xe2\x82");
    EXPECT_EQ(tail(1), "error: stream did not contain valid UTF-8");
}

// A missing log, a dangling link at the log path and a root that does not exist each give no
// lines. The reader creates nothing: no folders, and no link target.
TEST(HostLogTail, MissingLogsGiveNoLinesAndCreateNothing) {
    LogRoot root;
    EXPECT_EQ(tail(std::nullopt), R"({"lines":[]})");
    EXPECT_TRUE(std::filesystem::is_empty(root.path()));
    std::filesystem::create_directories(root.log().parent_path());
    std::filesystem::create_symlink(root.path() / "gone.log", root.log());
    EXPECT_EQ(tail(std::nullopt), R"({"lines":[]})") << "dangling link";
    EXPECT_FALSE(std::filesystem::exists(root.path() / "gone.log"));
    spit(root.path() / "gone.log", "through the link\n");
    EXPECT_EQ(tail(std::nullopt), R"({"lines":["through the link"]})");

    ScopedEnv nowhere("TALVERN_ROOT", (root.path() / "no/root").c_str());
    EXPECT_EQ(tail(std::nullopt), R"({"lines":[]})");
    EXPECT_FALSE(std::filesystem::exists(root.path() / "no"));
}

// Open failures come back as the system's message with its errno: 21 for a folder, 6 for a socket,
// 13 for a denied read.
TEST(HostLogTail, WhatCannotBeReadIsTheSystemsText) {
    LogRoot root;
    std::filesystem::create_directories(root.log());
    EXPECT_EQ(tail(std::nullopt), "error: Is a directory (os error 21)");
    std::filesystem::remove(root.log());

    // A socket passes the existence test and cannot be opened, even by root.
    UniqueFd sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // The zeroed address and the size check leave a terminating NUL after the copied path.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    auto const where = root.log().string();
    ASSERT_LT(where.size(), sizeof address.sun_path);
    where.copy(address.sun_path, where.size());
    ASSERT_EQ(::bind(sock.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(tail(std::nullopt), "error: No such device or address (os error 6)");
    std::filesystem::remove(root.log());

    // A file this user may not read; root reads any file, so the call is
    // made by a child that has given up root.
    root.write("secret\n");
    // The file gets no permissions, while each folder keeps search rights for others, so the
    // unprivileged child reaches the file and is refused at the file itself.
    std::filesystem::permissions(root.log(), std::filesystem::perms::none);
    for (auto const& folder : {root.path(), root.path() / "var", root.path() / "var/logs"})
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all | std::filesystem::perms::group_exec |
                                                 std::filesystem::perms::others_exec);
    EXPECT_EQ(as_nobody([] { return tail(std::nullopt); }), "error: Permission denied (os error 13)");
    EXPECT_EQ(slurp(root.log()), "secret\n");
}

// A 4 GiB log, made sparse by resize_file so it takes little disk space, read under a 2 GiB
// address-space limit, gives "error: out of memory" and no crash.
TEST(HostLogTail, ALogBiggerThanTheRoomIsOutOfMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer reserves address space of its own";
#endif
    LogRoot root;
    std::filesystem::create_directories(root.log().parent_path());
    { std::ofstream(root.log()) << "x\n"; }
    std::filesystem::resize_file(root.log(), std::uintmax_t{4} << 30);  // sparse

    EXPECT_EQ(in_child([] {
                  rlimit const limit{std::uintmax_t{2} << 30, std::uintmax_t{2} << 30};
                  ::setrlimit(RLIMIT_AS, &limit);
                  return tail(std::nullopt);
              }),
              "error: out of memory");
}

// A big log, with characters of every length at every offset, is checked
// whole: a fault is found wherever it lies.
TEST(HostLogTail, ABigLogIsCheckedWhole) {
    struct Case {
        std::string name, head, fill, middle, tail;
        bool valid;
    };
    std::vector<Case> cases;
    // Each fill character is preceded by 0 up to its length minus one 'a' bytes, so character
    // boundaries fall at every offset; three cases then place one bad sequence first, in the
    // middle or last.
    for (std::string const fill : {"\xC3\xA9", "\xE2\x80\x94", "\xF0\x9D\x84\x9E"})
        for (std::size_t shift = 0; shift < fill.size(); ++shift)
            cases.push_back({std::to_string(fill.size()) + "-byte characters shifted by " + std::to_string(shift),
                             std::string(shift, 'a'), fill, "", "", true});
    cases.push_back({"a lone continuation first", "\x80", "\xE2\x80\x94", "", "", false});
    cases.push_back({"a cut-short character last", "", "\xF0\x9D\x84\x9E", "", "\xF0\x9D\x84", false});
    cases.push_back({"a surrogate in the middle", "", "\xE2\x80\x94", "\xED\xA0\x80", "", false});
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        LogRoot root;
        // About 65 MiB of fill; for a 3-byte character, 68157440 / 3 = 22719146 units, split
        // 11359573 before the middle and 11359573 after it.
        std::size_t const count = (std::size_t{65} << 20) / c.fill.size();
        std::filesystem::create_directories(root.log().parent_path());
        {
            std::ofstream out(root.log(), std::ios::binary);
            out << c.head;
            write_repeated(out, c.fill, count / 2);
            out << c.middle;
            write_repeated(out, c.fill, count - count / 2);
            out << "\nlast\n" << c.tail;
        }
        // Only "last" is asked for, so a valid log gives that line alone, and any fault anywhere
        // gives the UTF-8 error.
        std::string const want = c.valid ? R"({"lines":["last"]})" : "error: stream did not contain valid UTF-8";
        EXPECT_EQ(tail(1), want);
    }
}

// Only a regular file is read: what else stands at the log path answers at
// once with a text of its own, and never waits for a writer or reads for ever.
TEST(HostLogTail, WhatIsNoRegularFileIsRefusedAtOnce) {
    LogRoot root;
    std::filesystem::create_directories(root.log().parent_path());
    auto const fifo = root.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        char const* name;
        std::filesystem::path target;
        bool writer;
        char const* answer;
    };
    Case const cases[] = {
        {"a pipe with no writer", fifo, false, "error: the host log is a pipe, not a regular file"},
        {"a pipe with a writer that writes nothing", fifo, true, "error: the host log is a pipe, not a regular file"},
        {"a link to /dev/zero", "/dev/zero", false, "error: the host log is a device, not a regular file"},
        {"a link to /dev/null", "/dev/null", false, "error: the host log is a device, not a regular file"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(root.log());
        std::filesystem::create_symlink(c.target, root.log());
        // Holding the pipe open for reading and writing makes a writer without blocking.
        UniqueFd writer(c.writer ? ::open(c.target.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC) : -1);
        // The writer is open exactly when the case asks for one.
        ASSERT_EQ(c.writer, static_cast<bool>(writer));
        // bounded_tail runs under the 2 GiB limit, so reading /dev/zero without end would end in
        // out of memory instead of the expected refusal.
        EXPECT_EQ(in_child(bounded_tail), c.answer);
    }
    std::filesystem::remove(root.log());
    // Besides the links, a pipe made at the log path itself is refused with the same text.
    ASSERT_EQ(::mkfifo(root.log().c_str(), 0600), 0);
    EXPECT_EQ(in_child([] { return tail(std::nullopt); }), "error: the host log is a pipe, not a regular file")
        << "a pipe at the log path itself";
}

// A log that grows while it is read is read up to the size it had when it
// was opened. The growth is made to happen inside the read: the file is
// watched for reads, and every read waits until a line has been added.
TEST(HostLogTail, ALogThatGrowsWhileReadStopsAtItsSizeWhenOpened) {
    LogRoot root;
    root.write(numbered(1, 3));
    // FAN_ACCESS_PERM makes each read of the log wait until this test answers it; this needs
    // privileges, so the test is skipped where marking fails.
    UniqueFd watch(::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC));
    if (!watch || ::fanotify_mark(watch.get(), FAN_MARK_ADD, FAN_ACCESS_PERM, AT_FDCWD, root.log().c_str()) != 0)
        GTEST_SKIP() << "cannot watch reads of a file here: " << std::strerror(errno);
    UniqueFd appender(::open(root.log().c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    ASSERT_TRUE(appender);
    UniqueFd stop_read, stop_write;
    {
        int stop[2];
        ASSERT_EQ(::pipe2(stop, O_CLOEXEC), 0);
        stop_read = UniqueFd(stop[0]);
        stop_write = UniqueFd(stop[1]);
    }
    // For each read event, the grower appends "later\n" before allowing the read, so the file is
    // larger than when it was opened. Appending is a write and raises no access event of its own.
    std::thread grower([&] {
        for (;;) {
            pollfd ready[2] = {{watch.get(), POLLIN, 0}, {stop_read.get(), POLLIN, 0}};
            // An interrupted poll is retried. A byte on the stop pipe ends the thread.
            if (::poll(ready, 2, -1) < 0 && errno == EINTR) continue;
            if (ready[1].revents != 0) return;
            alignas(fanotify_event_metadata) char buffer[4096];
            ssize_t const got = ::read(watch.get(), buffer, sizeof buffer);
            if (got <= 0) continue;
            auto const* event = reinterpret_cast<fanotify_event_metadata const*>(buffer);
            for (auto left = got; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
                [[maybe_unused]] auto const added = ::write(appender.get(), "later\n", 6);
                // Without a FAN_ALLOW answer the reading process would stay blocked; the event's
                // descriptor is closed afterwards.
                fanotify_response const allow{event->fd, FAN_ALLOW};
                [[maybe_unused]] auto const answered = ::write(watch.get(), &allow, sizeof allow);
                if (event->fd >= 0) ::close(event->fd);
            }
        }
    });
    auto const answer = in_child([] { return tail(std::nullopt); });
    // Sent only after the child has answered, so the grower serves every read the child makes.
    [[maybe_unused]] auto const stopped = ::write(stop_write.get(), "x", 1);
    grower.join();
    EXPECT_EQ(answer, R"({"lines":["line 1","line 2","line 3"]})");
}
