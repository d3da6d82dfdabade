#pragma once

#ifdef __unix__

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>

namespace telk::testing {

/// The user a test becomes to be refused what root may always do (write a read-only file).
inline constexpr uid_t kUnprivilegedUser = 65534;

/// Starts `body` in a child process and returns its id; the child ends with body's result
/// without running the parent's exit handlers. With `unprivileged`, a child of root becomes
/// kUnprivilegedUser first.
inline pid_t StartChild(const std::function<int()>& body, bool unprivileged = false) {
    std::fflush(nullptr);  // nothing buffered here is written twice
    const pid_t child = fork();
    if (child == 0) {
        if (unprivileged && geteuid() == 0 &&
            (setgid(kUnprivilegedUser) != 0 || setuid(kUnprivilegedUser) != 0))
            _exit(125);
        int status = 124;
        try {
            status = body();
        } catch (...) {
        }
        _exit(status);
    }
    return child;
}

/// Waits for a child of StartChild: its exit status, or 128 + the signal that ended it.
inline int WaitChild(pid_t child) {
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

/// Runs `body` in a child process (see StartChild) and returns its exit status.
inline int InChild(const std::function<int()>& body, bool unprivileged = false) {
    return WaitChild(StartChild(body, unprivileged));
}

/// Lets the unprivileged user of InChild work in `folder` (a test's own temporary folder).
inline void OpenToEveryone(const std::filesystem::path& folder) {
    std::filesystem::permissions(folder, std::filesystem::perms::all);
}

}  // namespace telk::testing

#endif
