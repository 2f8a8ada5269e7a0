// Whole processes timed from outside, for benchmarks that compare a job of
// ours with a peer command: each side runs as a process of its own (ours as
// the benchmark program run again with a flag), started with posix_spawn
// and timed from the start to its end, with the processor time the system
// reports for it (its peak memory is not: a spawned child counts the
// parent's until its exec). Rows take turns over several rounds;
// the minimum and the median of each are compared.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

// One run of a process.
struct ProcessRun {
    double wallMs = 0;
    double cpuMs = 0;  // user + system
    bool ok = false;
};

// The path of this program, to run it again as a child.
inline std::string selfPath() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

// Runs `argv` (argv[0] looked up in PATH) with `extraEnv` added to the
// environment, its output to /dev/null.
inline ProcessRun runProcess(const std::vector<std::string>& argv,
                             const std::vector<std::string>& extraEnv = {})
{
    std::vector<std::string> args = argv;
    std::vector<char*> av;
    for (std::string& a : args)
        av.push_back(a.data());
    av.push_back(nullptr);
    std::vector<std::string> envCopy = extraEnv;
    std::vector<char*> env;
    for (std::string& e : envCopy)
        env.push_back(e.data());
    for (char** e = environ; *e != nullptr; ++e)
        env.push_back(*e);
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    ProcessRun run;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, av[0], &actions, nullptr, av.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.wallMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) * 1e-3;
    };
    run.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

inline double medianOf(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A row of the comparison: a name and the run of one round (which may
// prepare its inputs first, outside the timing).
struct ProcessRow {
    std::string name;
    std::function<ProcessRun()> run;
    std::vector<ProcessRun> runs;

    double min(double ProcessRun::*field) const
    {
        double m = 0;
        for (std::size_t i = 0; i < runs.size(); ++i)
            m = i == 0 ? runs[i].*field : std::min(m, runs[i].*field);
        return m;
    }
    double median(double ProcessRun::*field) const
    {
        std::vector<double> v;
        for (const ProcessRun& r : runs)
            v.push_back(r.*field);
        return medianOf(v);
    }
};

// Runs the rows in turn for `rounds` rounds after one round not counted;
// false when a run failed.
inline bool runRounds(std::vector<ProcessRow>& rows, int rounds)
{
    for (int round = 0; round <= rounds; ++round) {
        for (ProcessRow& row : rows) {
            const ProcessRun r = row.run();
            if (!r.ok) {
                std::fprintf(stderr, "%s: the process failed\n", row.name.c_str());
                return false;
            }
            if (round > 0)
                row.runs.push_back(r);
        }
    }
    return true;
}

inline void printRows(const std::vector<ProcessRow>& rows, int rounds)
{
    std::printf("\nWhole processes, %d rounds in turn\n", rounds);
    std::printf("  %-34s %9s %9s %9s %9s\n", "", "min ms", "median ms", "cpu min", "cpu med");
    for (const ProcessRow& row : rows)
        std::printf("  %-34s %9.1f %9.1f %9.1f %9.1f\n", row.name.c_str(),
                    row.min(&ProcessRun::wallMs), row.median(&ProcessRun::wallMs),
                    row.min(&ProcessRun::cpuMs), row.median(&ProcessRun::cpuMs));
}

inline void printRatio(const ProcessRow& ours, const ProcessRow& peer, const char* goal)
{
    std::printf("  %-34s wall min %.3f median %.3f, cpu min %.3f median %.3f %s\n",
                (ours.name + " / " + peer.name).c_str(),
                ours.min(&ProcessRun::wallMs) / peer.min(&ProcessRun::wallMs),
                ours.median(&ProcessRun::wallMs) / peer.median(&ProcessRun::wallMs),
                ours.min(&ProcessRun::cpuMs) / peer.min(&ProcessRun::cpuMs),
                ours.median(&ProcessRun::cpuMs) / peer.median(&ProcessRun::cpuMs), goal);
}

inline int envRounds(int fallback)
{
    const char* v = std::getenv("QM_BENCH_ROUNDS");
    const int n = v != nullptr ? std::atoi(v) : 0;
    return n > 0 ? n : fallback;
}

}  // namespace bench
