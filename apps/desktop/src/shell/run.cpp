/*
 * Starts the application. It reads the launch arguments and gives the window-shell builder
 * HostFlag, the setup hook and the command handler. It then builds the application context on a
 * thread of its own, and finally builds and runs the app. Each start-up failure prints a report to
 * stderr and ends the process with START_FAILURE.
 */
#include "shell/run.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "context/compiled_context.hpp"
#include "host/host_status.hpp"
#include "shell/command_table.hpp"
#include "shell/run_events.hpp"
#include "shell/setup_hook.hpp"
#include "support/os_error.hpp"
#include "window_shell/application.hpp"

namespace talvern {

namespace {

constexpr std::size_t CONTEXT_STACK = 8 * 1024 * 1024;
constexpr char CONTEXT_THREAD_NAME[] = "app-context";
constexpr int START_FAILURE = 101;

struct ContextJob {
    ContextBuild build;
    std::optional<Result<window_shell::AppContext>> result;
};

// Runs on the context thread. The job lives on the spawning thread's stack, which stays valid
// because the caller joins before returning.
void* build_context(void* data) {
    auto* job = static_cast<ContextJob*>(data);
    pthread_setname_np(pthread_self(), CONTEXT_THREAD_NAME);
    job->result.emplace(job->build());
    return nullptr;
}

[[noreturn]] void start_failure(std::string const& report) {
    // _Exit runs no exit handlers and need not flush streams, so stderr is flushed first.
    std::fputs(report.c_str(), stderr);
    std::fflush(stderr);
    std::_Exit(START_FAILURE);
}

// The context thread, with its own 8 MiB stack made through pthread attributes.
Result<window_shell::AppContext> build_on_context_thread(ContextBuild build) {
    ContextJob job{std::move(build), std::nullopt};
    pthread_attr_t attr;
    if (int e = pthread_attr_init(&attr); e != 0) return os_error(e);
    pthread_t thread;
    int e = pthread_attr_setstacksize(&attr, CONTEXT_STACK);
    // The thread is created only when the stack size was accepted. The attributes are destroyed
    // either way before the result is checked.
    if (e == 0) e = pthread_create(&thread, &attr, build_context, &job);
    pthread_attr_destroy(&attr);
    if (e != 0)
        start_failure(
            "failed to spawn the context thread: unable to create thread with 8MiB stack: " + os_error(e).text + "\n");
    pthread_join(thread, nullptr);
    // The job holds a result only once build_context has reached emplace.
    if (!job.result) return fail("the context thread ended without a context");
    return std::move(*job.result);
}

}  // namespace

void run_with(int argc, char** argv, ContextBuild build) {
    // Nothing else reads them: without them a launch would hand over no link.
    auto args = window_shell::launch_arguments(argc, argv);
    if (!args) start_failure("the launch's arguments cannot be read: " + args.error_text() + "\n");

    window_shell::Builder builder;
    builder.manage<HostFlag>().set(false);
    builder.setup(setup_hook);
    builder.commands(command_handler);

    // The context is built before builder.build, which takes it by move.
    auto context = build_on_context_thread(std::move(build));
    if (!context) start_failure(context.error_text() + "\nbuilding the application context failed\n");

    auto app = builder.build(std::move(*context));
    if (!app) start_failure("error while building TALVERN: " + app.error_text() + "\n");
    app->run(run_event_handler, std::move(*args));
}

void run(int argc, char** argv) {
    run_with(argc, argv, [] { return build_app_context(); });
}

}  // namespace talvern
