// Runs a command several times and reports its wall time and peak resident memory, as the
// kernel counts them for the child alone: scripts/bench needs no tool beyond this build.
//   measure-run RUNS COMMAND [ARGUMENT...]
// prints "median_ms=… min_ms=… peak_kib=…" (peak_kib the largest over the runs). The command's
// own output is discarded; a run that fails ends this program with status 1.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: measure-run RUNS COMMAND [ARGUMENT...]\n");
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    if (runs < 1) {
        std::fprintf(stderr, "measure-run: RUNS must be at least 1\n");
        return 2;
    }
    std::vector<double> wallMs;
    long peakKib = 0;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t child = fork();
        if (child < 0) {
            std::perror("measure-run: fork");
            return 1;
        }
        if (child == 0) {
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0) {
                dup2(null, STDOUT_FILENO);
                dup2(null, STDERR_FILENO);
            }
            execvp(argv[2], argv + 2);
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        if (wait4(child, &status, 0, &usage) < 0) {
            std::perror("measure-run: wait4");
            return 1;
        }
        const std::chrono::duration<double, std::milli> elapsed =
            std::chrono::steady_clock::now() - start;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "measure-run: %s ended with status %d\n", argv[2],
                         WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
            return 1;
        }
        wallMs.push_back(elapsed.count());
        peakKib = std::max(peakKib, usage.ru_maxrss);  // kilobytes on Linux
    }
    std::sort(wallMs.begin(), wallMs.end());
    std::printf("median_ms=%.3f min_ms=%.3f peak_kib=%ld\n", wallMs[wallMs.size() / 2],
                wallMs.front(), peakKib);
    return 0;
}
