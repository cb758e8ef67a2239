// Benchmark helpers: timing loops and printing figures.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <sched.h>

namespace orvel::bench {

// Keep the benchmark on the core it started on. Left to move between cores,
// one-threaded figures on our 2-core machine varied by 2x from run to run;
// held on one they vary far less (slow spells of the machine remain).
inline void StayOnOneCore() {
    const int core = sched_getcpu();
    if (core < 0) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(core, &set);
    sched_setaffinity(0, sizeof(set), &set);
}

// The middle value (the upper one of an even count).
inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Milliseconds one call of f takes.
template <typename F>
double TimeMs(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The median time of rounds calls of f, in milliseconds, after settle calls
// left untimed (caches, first allocations).
template <typename F>
double MedianMs(int rounds, F&& f, int settle = 0) {
    for (int i = 0; i < settle; ++i) f();
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) times.push_back(TimeMs(f));
    return Median(std::move(times));
}

inline double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Set by `--calls N` after a measurement's name: each measurement then
// makes exactly N calls, untimed, inside Counted. Under callgrind the
// instructions per call are a figure that does not move with the machine's
// load, for changes smaller than the timing noise:
//   valgrind --tool=callgrind --toggle-collect='*bench::Counted*' bench_drawing glyphs --calls 1000
inline long& FixedCalls() {
    static long calls = 0;
    return calls;
}

template <typename F>
__attribute__((noinline)) void Counted(F& f, long calls) {
    for (long i = 0; i < calls; ++i) f();
}

// Run f repeatedly for about `seconds`; returns calls per second: the
// median of five rounds, so a slow spell of a shared machine moves it less.
// With FixedCalls set, makes that many calls and returns 0.
template <typename F>
double Rate(F&& f, double seconds = 1.0, long batch = 1) {
    if (FixedCalls() > 0) {
        Counted(f, FixedCalls());
        return 0;
    }
    std::vector<double> rates(5);
    for (double& rate : rates) {
        long calls = 0;
        const double start = Now();
        double now = start;
        do {
            for (long i = 0; i < batch; ++i) f();
            calls += batch;
            now = Now();
        } while (now - start < seconds / 5);
        rate = static_cast<double>(calls) / (now - start);
    }
    return Median(std::move(rates));
}

// Which measurements to run: all, or the one named on the command line
// (handy under a profiler: `perf record bench_drawing lines`).
class Selection {
public:
    Selection(int argc, char** argv) : only_(argc > 1 ? argv[1] : nullptr) {
        if (argc > 3 && std::strcmp(argv[2], "--calls") == 0) FixedCalls() = std::atol(argv[3]);
    }
    bool operator()(const char* name) const { return !only_ || std::strcmp(only_, name) == 0; }
private:
    const char* only_;
};

inline void Print(const char* what, double value, const char* unit, double target = 0) {
    if (FixedCalls() > 0) {
        std::printf("%-44s %14ld calls (counted, not timed)\n", what, FixedCalls());
        return;
    }
    if (target > 0)
        std::printf("%-44s %14.0f %-12s (target %.0f)\n", what, value, unit, target);
    else
        std::printf("%-44s %14.2f %s\n", what, value, unit);
}

}  // namespace orvel::bench
