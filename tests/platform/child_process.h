// Runs a piece of test code in a forked child process and collects what it
// writes on standard output and standard error, and how it ended.
//
// For the paths that end the process (the one line on standard output and
// exit status 1 are what is checked) and for calls that must be seen to write
// nothing. The child never returns into the test framework: when the body
// returns, the child flushes its streams and ends with status 0. Leak checking
// is switched off in the child, because the fatal path releases nothing by
// design. POSIX only; the body must not use gtest assertions (their failures
// would be lost with the child), so it reports through its output and status.
#pragma once

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define CHILD_PROCESS_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CHILD_PROCESS_LSAN 1
#endif
#endif
#if defined(CHILD_PROCESS_LSAN)
#include <sanitizer/lsan_interface.h>
#endif

struct ChildRun {
    std::string out;  // everything written on standard output
    std::string err;  // everything written on standard error
    int status;       // exit status, or 128 + the signal number when killed by one
};

namespace child_process {

// Reads both pipes to their end together, so that a child filling one of them
// cannot stall while the other is being read.
inline void ReadBoth(int outFd, int errFd, ChildRun& run) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) continue;  // interrupted by a signal
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char chunk[4096];
            const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                sinks[i]->append(chunk, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;  // poll skips negative descriptors
                --open;
            }
        }
    }
}

}  // namespace child_process

template <typename Body>
ChildRun RunInChild(Body body) {
    int out[2];
    int err[2];
    if (pipe(out) != 0 || pipe(err) != 0) std::abort();
    // Output still buffered in this process would otherwise be written again
    // by the child, into its pipe.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) std::abort();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        for (int fd : {out[0], out[1], err[0], err[1]})
            close(fd);
#if defined(CHILD_PROCESS_LSAN)
        __lsan_disable();
#endif
        body();
        std::fflush(nullptr);
        _exit(0);
    }
    close(out[1]);
    close(err[1]);
    ChildRun run{"", "", -1};
    child_process::ReadBoth(out[0], err[0], run);
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return run;
}
