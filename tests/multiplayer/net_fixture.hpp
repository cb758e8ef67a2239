// Multiplayer tests: ports, waits and the second programs.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/net.hpp"
#include "support/engine_fixture.hpp"

#include <orvel.hpp>

extern char** environ;

namespace orvel::test {

// Peers drop a silent peer after this long in these tests.
constexpr uint32_t kTestTimeoutMs = 1000;

// Ports of this test program: a range of its own, so that parallel test
// programs do not meet; a port found in use is skipped.
inline uint16_t PortCandidate(int attempt) {
    return uint16_t(21000 + (getpid() % 1000) * 16 + attempt % 16);
}

// Poll until the condition holds; false after ms milliseconds.
inline bool WaitFor(const std::function<bool()>& condition, int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

// Take the next message, waiting up to ms milliseconds.
inline bool NextMessage(int ms = 5000) {
    return WaitFor([] { GetNetMessage(); return NetMessageExists() == 1; }, ms);
}

// One second program (tests/multiplayer/net_peer.cpp); killed when dropped.
class PeerProgram {
public:
    PeerProgram(const std::string& role, uint16_t port, const std::string& last) {
        std::string portText = std::to_string(port);
        std::vector<char*> argv = {const_cast<char*>(ORVEL_NET_PEER), const_cast<char*>(role.c_str()),
                                   portText.data(), const_cast<char*>(last.c_str()), nullptr};
        if (posix_spawn(&pid_, ORVEL_NET_PEER, nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    }
    ~PeerProgram() {
        if (pid_ > 0 && status_ < 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    PeerProgram(const PeerProgram&) = delete;
    PeerProgram& operator=(const PeerProgram&) = delete;

    bool Started() const { return pid_ > 0; }
    void Kill() { kill(pid_, SIGKILL); Exit(5000); }
    // The exit status once it ended within ms, else -1.
    int Exit(int ms) {
        WaitFor([&] {
            int st = 0;
            if (status_ < 0 && waitpid(pid_, &st, WNOHANG) == pid_)
                status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            return status_ >= 0;
        }, ms);
        return status_;
    }
private:
    pid_t pid_ = -1;
    int status_ = -1;
};

// Host a session at 127.0.0.1 on a free port of this program's range; the
// port, or 0.
inline uint16_t HostOnFreePort(int mode, int maxPlayers = 8) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        const uint16_t port = PortCandidate(attempt);
        const std::string address = "127.0.0.1:" + std::to_string(port);
        SetNetConnections(1, address.c_str());
        CreateNetGame("test game", "leader", maxPlayers, mode);
        if (NetSessionExists()) return port;
        FreeNetGame();
    }
    return 0;
}

// Short timeouts for every program these tests start.
class NetTest : public EngineTest {
protected:
    void SetUp() override {
        setenv("ORVEL_NET_TIMEOUT_MS", std::to_string(kTestTimeoutMs).c_str(), 1);
        platform::net::GetSettings() = platform::net::Settings{};
        platform::net::GetSettings().peerTimeoutMs = kTestTimeoutMs;
        platform::net::GetSettings().enumerateWaitMs = 200;
        // Searches without an address stay on this machine.
        platform::net::GetSettings().searchNetworks = false;
        EngineTest::SetUp();
    }
    void TearDown() override {
        FreeNetGame();
        EngineTest::TearDown();
    }
};

}  // namespace orvel::test
