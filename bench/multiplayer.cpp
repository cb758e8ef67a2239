// Multiplayer between two programs on loopback: guaranteed and unguaranteed
// integer messages per second, the round trip of a guaranteed message
// (median and 99th percentile) and the transfer time of a 1 MB memory block.
//
// The program hosts a session and starts a copy of itself that joins and
// answers:
//   an integer >= 0       counted (the throughput runs)
//   -1                    leave and end
//   -2                    send back the count so far, then reset it
//   -3 - k (k >= 0)       an echo request: send back the same integer
//   a memory block        send back its size
// Both run the engine headless.
//
// Usage: bench_multiplayer [messages per throughput run, default 100000]

#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_util.hpp"
#include "core/engine.hpp"

#include <orvel.hpp>

extern char** environ;

using namespace orvel;

namespace {

constexpr int kBlock = 1;
constexpr int kBlockBytes = 1 << 20;
constexpr double kWaitSeconds = 30;

// The joining copy.
int Peer(const char* port) {
    SetNetConnections(1, (std::string("127.0.0.1:") + port).c_str());
    JoinNetGame(1, "peer");
    if (!NetSessionExists()) return 3;
    int counted = 0;
    const double deadline = bench::Now() + 600;
    while (bench::Now() < deadline) {
        GetNetMessage();
        if (!NetMessageExists()) {
            if (NetSessionLost()) return 5;
            sched_yield();   // leave the core to the session's service thread
            continue;
        }
        const int from = NetMessagePlayerFrom();
        if (NetMessageType() == 4) {
            NetMessageMemblock(kBlock);
            SendNetMessageInteger(from, GetMemblockSize(kBlock), 1);
            continue;
        }
        const int v = NetMessageInteger();
        if (v >= 0) {
            ++counted;
        } else if (v == -1) {
            return 0;
        } else if (v == -2) {
            SendNetMessageInteger(from, counted, 1);
            counted = 0;
        } else {
            SendNetMessageInteger(from, v, 1);
        }
    }
    return 4;
}

// The next integer message within kWaitSeconds; false when none came.
bool AwaitInteger(int& value) {
    const double deadline = bench::Now() + kWaitSeconds;
    while (bench::Now() < deadline) {
        GetNetMessage();
        if (NetMessageExists() && NetMessageType() == 1) {
            value = NetMessageInteger();
            return true;
        }
        sched_yield();
    }
    return false;
}

// Messages per second that arrive when n are sent back to back.
double Throughput(int peer, int n, bool guaranteed, int& arrived) {
    const double start = bench::Now();
    for (int i = 0; i < n; ++i) SendNetMessageInteger(peer, i, guaranteed ? 1 : 0);
    // The count request goes guaranteed, behind the guaranteed ones; give
    // unguaranteed ones a moment to land before it.
    if (!guaranteed) {
        const double settle = bench::Now() + 0.2;
        while (bench::Now() < settle) {}
    }
    SendNetMessageInteger(peer, -2, 1);
    arrived = 0;
    if (!AwaitInteger(arrived)) return 0;
    return arrived / (bench::Now() - start);
}

}  // namespace

int main(int argc, char** argv) {
    setenv("ORVEL_BACKEND", "headless", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (argc == 3 && std::strcmp(argv[1], "peer") == 0) {
        if (!core::EngineStart()) return 2;
        const int status = Peer(argv[2]);
        core::CloseEngine();
        return status;
    }
    const int messages = argc > 1 ? std::atoi(argv[1]) : 100000;
    if (!core::EngineStart()) return 2;

    // Host on the first free port of a range.
    int port = 0;
    for (int p = 29500; p < 29540 && !NetSessionExists(); ++p) {
        SetNetConnections(1, ("127.0.0.1:" + std::to_string(p)).c_str());
        CreateNetGame("bench", "host", 2, 0);
        port = p;
    }
    if (!NetSessionExists()) {
        std::fprintf(stderr, "could not host a session\n");
        return 1;
    }
    std::string portText = std::to_string(port);
    char peerWord[] = "peer";
    char* peerArgv[] = {argv[0], peerWord, portText.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, peerArgv, environ) != 0) {
        std::fprintf(stderr, "could not start the second program\n");
        return 1;
    }
    int peer = 0;
    for (const double deadline = bench::Now() + kWaitSeconds; !peer && bench::Now() < deadline;)
        peer = NetPlayerCreated();
    if (!peer) {
        std::fprintf(stderr, "the second program did not join\n");
        kill(pid, SIGKILL);
        return 1;
    }

    int arrived = 0;
    const double guaranteedRate = Throughput(peer, messages, true, arrived);
    std::printf("guaranteed integers:   %10.0f messages/s (%d of %d arrived)\n", guaranteedRate, arrived, messages);
    const double unguaranteedRate = Throughput(peer, messages, false, arrived);
    std::printf("unguaranteed integers: %10.0f messages/s (%d of %d arrived)\n", unguaranteedRate, arrived, messages);

    std::vector<double> trips;
    for (int i = 0; i < 2000; ++i) {
        const double start = bench::Now();
        SendNetMessageInteger(peer, -3 - i, 1);
        int back = 0;
        if (!AwaitInteger(back) || back != -3 - i) break;
        trips.push_back((bench::Now() - start) * 1e3);
    }
    if (!trips.empty()) {
        std::sort(trips.begin(), trips.end());
        std::printf("guaranteed round trip: median %.3f ms, 99th percentile %.3f ms (%zu trips)\n",
                    bench::Median(trips), trips[trips.size() * 99 / 100], trips.size());
    }

    MakeMemblock(kBlock, kBlockBytes);
    std::vector<double> blocks;
    for (int i = 0; i < 10; ++i) {
        const double start = bench::Now();
        SendNetMessageMemblock(peer, kBlock, 1);
        int size = 0;
        if (!AwaitInteger(size) || size != kBlockBytes) break;
        blocks.push_back((bench::Now() - start) * 1e3);
    }
    if (!blocks.empty())
        std::printf("1 MB memory block:     median %.2f ms to arrive and be acknowledged (%zu transfers)\n",
                    bench::Median(blocks), blocks.size());

    SendNetMessageInteger(peer, -1, 1);
    int status = 0;
    for (const double deadline = bench::Now() + 10; bench::Now() < deadline;)
        if (waitpid(pid, &status, WNOHANG) == pid) { pid = -1; break; }
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    FreeNetGame();
    core::CloseEngine();
    return 0;
}
