// Spawns one program on the X display and prints
//   "<ms to first frame> <PSS KiB> <RSS KiB> <processes> <ms to wordmark> <ms to script>"
// where the first frame is the first one in which the splash page's
// background (#0d0f12) covers most of the window's area, the wordmark frame
// the first that also shows the splash page's light wordmark, the script mark
// the first request for /api/session on 127.0.0.1:7461 (the watcher listens
// there, inside the caller's network namespace, and never answers), and the
// memory is summed over the program's whole process tree IDLE seconds after
// the wordmark frame.
// Then it ends that tree. As a subreaper it keeps the processes that double
// fork (browser helpers) in its tree, so nothing is left behind.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/host_probe.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The window sits at the top left (no window manager); its smallest size is
// 1100x700, so rows across that area are sampled.
constexpr int WIDTH = 1100;
constexpr int ROW_FIRST = 60;
constexpr int ROW_STEP = 50;
constexpr int ROWS = 13;
constexpr double SHARE = 0.6;
constexpr int TOLERANCE = 6;

bool near(unsigned long pixel, unsigned long mask, int want) {
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    int const got = static_cast<int>((pixel >> shift) & mask);
    return std::abs(got - want) <= TOLERANCE;
}

// The wordmark: light text (every channel above LIGHT) in the band of the
// window where the splash page centres it; a web-view or window background
// of the splash colour shows none.
constexpr int MARK_TOP = 120;
constexpr int MARK_HEIGHT = 420;
constexpr int MARK_STEP = 3;
constexpr int LIGHT = 0xb0;
constexpr long MARK_PIXELS = 400;

int channel(unsigned long pixel, unsigned long mask) {
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return static_cast<int>((pixel >> shift) & mask);
}

bool shows_wordmark(Display* display) {
    Window const root = DefaultRootWindow(display);
    long light = 0;
    for (int y = MARK_TOP; y < MARK_TOP + MARK_HEIGHT; y += MARK_STEP) {
        XImage* row = XGetImage(display, root, 0, y, WIDTH, 1, AllPlanes, ZPixmap);
        if (!row) continue;
        for (int x = 0; x < WIDTH; ++x) {
            unsigned long const p = XGetPixel(row, x, 0);
            if (channel(p, row->red_mask) > LIGHT && channel(p, row->green_mask) > LIGHT &&
                channel(p, row->blue_mask) > LIGHT)
                ++light;
        }
        XDestroyImage(row);
    }
    return light >= MARK_PIXELS;
}

// A listener on 127.0.0.1:7461 that notes when the splash page's script first
// asks for /api/session. Connections that send nothing (a probe of the port)
// or ask for anything else do not count; none is answered.
struct ScriptMark {
    int listener = -1;
    std::vector<int> open;
    std::map<int, std::string> heard;
    double ms = -1;

    bool listen_on_port() {
        listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (listener < 0) return false;
        int const one = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(talvern::HOST_PORT);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(listener, 64) == 0;
    }
    void poll(double now_ms) {
        for (int fd; (fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) open.push_back(fd);
        for (int fd : open) {
            char buffer[512];
            ssize_t const got = read(fd, buffer, sizeof buffer);
            if (got <= 0) continue;
            std::string& text = heard[fd];
            text.append(buffer, static_cast<std::size_t>(got));
            if (ms < 0 && text.find("/api/session") != std::string::npos) ms = now_ms;
        }
    }
    ~ScriptMark() {
        for (int fd : open) close(fd);
        if (listener >= 0) close(listener);
    }
};

// The share of sampled pixels that show the splash background.
double splash_share(Display* display) {
    Window const root = DefaultRootWindow(display);
    long hits = 0;
    long seen = 0;
    for (int r = 0; r < ROWS; ++r) {
        XImage* row = XGetImage(display, root, 0, ROW_FIRST + r * ROW_STEP, WIDTH, 1, AllPlanes, ZPixmap);
        if (!row) continue;
        for (int x = 0; x < WIDTH; ++x) {
            unsigned long const p = XGetPixel(row, x, 0);
            if (near(p, row->red_mask, 0x0d) && near(p, row->green_mask, 0x0f) && near(p, row->blue_mask, 0x12)) ++hits;
            ++seen;
        }
        XDestroyImage(row);
    }
    return seen ? static_cast<double>(hits) / static_cast<double>(seen) : 0.0;
}

// Every process below this one, by parent links read from /proc.
std::vector<pid_t> descendants() {
    std::map<pid_t, std::vector<pid_t>> children;
    std::error_code ec;
    for (auto const& entry : std::filesystem::directory_iterator("/proc", ec)) {
        std::string const name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text;
        std::getline(stat, text);
        auto const close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(text.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        children[parent].push_back(static_cast<pid_t>(std::stol(name)));
    }
    std::vector<pid_t> found;
    std::vector<pid_t> todo{getpid()};
    while (!todo.empty()) {
        pid_t const p = todo.back();
        todo.pop_back();
        for (pid_t c : children[p]) {
            found.push_back(c);
            todo.push_back(c);
        }
    }
    return found;
}

struct Memory {
    long pss_kib = 0;
    long rss_kib = 0;
    int processes = 0;
};

Memory tree_memory() {
    Memory m;
    for (pid_t p : descendants()) {
        std::ifstream rollup("/proc/" + std::to_string(p) + "/smaps_rollup");
        std::string key;
        long value = 0;
        bool counted = false;
        while (rollup >> key) {
            if (key == "Pss:" && rollup >> value) {
                m.pss_kib += value;
                counted = true;
            } else if (key == "Rss:" && rollup >> value) {
                m.rss_kib += value;
            }
            rollup.ignore(1 << 20, '\n');
        }
        if (counted) ++m.processes;
    }
    return m;
}

void reap_some() {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

// Asks the whole tree to stop, then kills what is still there, again while
// orphans keep arriving, and reaps every one.
void end_tree() {
    for (pid_t p : descendants()) kill(p, SIGTERM);
    auto const until = Clock::now() + 3s;
    while (Clock::now() < until && !descendants().empty()) {
        reap_some();
        std::this_thread::sleep_for(50ms);
    }
    for (int pass = 0; pass < 250; ++pass) {
        std::vector<pid_t> const left = descendants();
        if (left.empty()) return;
        for (pid_t p : left) kill(p, SIGKILL);
        std::this_thread::sleep_for(20ms);
        reap_some();
    }
}

bool alive(pid_t child) {
    reap_some();
    return kill(child, 0) == 0 && waitpid(child, nullptr, WNOHANG) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_first_frame IDLE_SECONDS TIMEOUT_SECONDS PROGRAM [ARGS...]\n");
        return 2;
    }
    auto const idle = std::chrono::seconds(std::atoi(argv[1]));
    auto const timeout = std::chrono::seconds(std::atoi(argv[2]));
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        std::perror("bench_first_frame: subreaper");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "bench_first_frame: no X display\n");
        return 2;
    }
    if (splash_share(display) >= SHARE) {
        std::fprintf(stderr, "bench_first_frame: the display already shows the splash colour\n");
        return 2;
    }
    ScriptMark script;
    if (!script.listen_on_port()) {
        std::fprintf(stderr, "bench_first_frame: cannot listen on 127.0.0.1:%u\n", unsigned{talvern::HOST_PORT});
        return 2;
    }
    auto const start = Clock::now();
    // The program's own output goes to standard error: standard output holds
    // the figures only.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, 2, 1);
    pid_t child = -1;
    int const spawned = posix_spawnp(&child, argv[3], &actions, nullptr, argv + 3, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "bench_first_frame: cannot start %s\n", argv[3]);
        return 2;
    }
    bool const trace = std::getenv("BENCH_FIRST_FRAME_TRACE") != nullptr;
    auto const since = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); };
    double share = 0.0;
    double ms = -1;
    double mark_ms = -1;
    bool seen = false;
    while (Clock::now() - start < timeout) {
        script.poll(since());
        if (ms < 0) {
            share = splash_share(display);
            if (share >= SHARE) ms = since();
        }
        if (ms >= 0 && shows_wordmark(display)) mark_ms = since();
        if (trace) std::fprintf(stderr, "%.0f ms: %.2f %s\n", since(), share, mark_ms >= 0 ? "wordmark" : "");
        if (mark_ms >= 0) {
            seen = true;
            break;
        }
        if (!alive(child)) break;
        std::this_thread::sleep_for(5ms);
    }
    int status = 0;
    if (seen) {
        auto const until = Clock::now() + idle;
        while (Clock::now() < until && alive(child)) {
            script.poll(since());
            std::this_thread::sleep_for(20ms);
        }
        Memory const m = tree_memory();
        if (alive(child) && script.ms >= 0) {
            std::printf("figures: %.1f %ld %ld %d %.1f %.1f\n", ms, m.pss_kib, m.rss_kib, m.processes, mark_ms,
                        script.ms);
        } else if (alive(child)) {
            std::fprintf(stderr, "bench_first_frame: %s never asked for /api/session\n", argv[3]);
            status = 1;
        } else {
            std::fprintf(stderr, "bench_first_frame: %s ended before its memory was read\n", argv[3]);
            status = 1;
        }
    } else {
        std::fprintf(stderr, "bench_first_frame: no splash wordmark from %s after %.0f ms (last share %.2f)\n", argv[3],
                     since(), share);
        status = 1;
    }
    end_tree();
    XCloseDisplay(display);
    return status;
}
