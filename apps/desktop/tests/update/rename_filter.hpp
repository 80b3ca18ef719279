#pragma once
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

namespace talvern::testing {

// Renames as a file system without an atomic exchange gives them, where the
// n-th plain rename fails with EBUSY when the n-th letter of `outcomes` is
// "-", ends the process by SIGKILL before it is made when that letter is
// "k", as a machine that is switched off would, and goes on when it is "+"
// or past the end; a rename that never replaces (how a new sibling takes
// its name) always goes on: a seccomp filter hands them to a thread of the
// calling process, which answers. Call in a child of its own; answers
// "skip: REASON" where no filter can be had.
inline std::string with_renames(std::string const& outcomes, std::function<std::string()> const& work) {
    int listener = -1;
    std::atomic<int> handed{-1};
    std::thread answering([&] {
        while (handed.load() == -1) std::this_thread::yield();
        int const fd = handed.load();
        if (fd < 0) return;
        std::size_t seen = 0;
        for (;;) {
            seccomp_notif request{};
            if (::ioctl(fd, SECCOMP_IOCTL_NOTIF_RECV, &request) != 0) {
                if (errno == EINTR) continue;
                return;
            }
            seccomp_notif_resp response{};
            response.id = request.id;
            bool const exchange = request.data.nr == SYS_renameat2 && (request.data.args[4] & RENAME_EXCHANGE) != 0;
            bool const naming = request.data.nr == SYS_renameat2 && (request.data.args[4] & RENAME_NOREPLACE) != 0;
            if (exchange) {
                response.error = -EINVAL;
            } else if (naming) {
                response.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
            } else if (seen < outcomes.size() && outcomes[seen] == 'k') {
                ::kill(::getpid(), SIGKILL);
            } else if (seen < outcomes.size() && outcomes[seen++] == '-') {
                response.error = -EBUSY;
            } else {
                response.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
            }
            (void)::ioctl(fd, SECCOMP_IOCTL_NOTIF_SEND, &response);
        }
    });
    sock_filter const program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 0, 5),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_rename, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_renameat, 1, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_renameat2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog const filter{static_cast<unsigned short>(std::size(program)), const_cast<sock_filter*>(program)};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0)
        listener = static_cast<int>(
            ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &filter));
    int const error = errno;
    handed = listener < 0 ? -2 : listener;
    if (listener < 0) {
        answering.join();
        return std::string("skip: cannot filter system calls: ") + std::strerror(error);
    }
    std::string const text = work();
    // The answering thread stays in its wait; the child ends with it.
    answering.detach();
    return text;
}

}  // namespace talvern::testing
