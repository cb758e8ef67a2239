// Input tests: choosing the window backend, and second processes talking
// through pipes.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/window/window.hpp"

extern char** environ;

namespace orvel::test {

// Make the named backend the running one (stopping another first). False
// when it could not start (the platform then runs headless).
inline bool UseBackend(const char* name) {
    platform::RequestBackend(name);
    if (std::strcmp(platform::ActiveBackend().Name(), name) != 0) {
        platform::ShutdownBackend();
        platform::RequestBackend(name);
    }
    return std::strcmp(platform::ActiveBackend().Name(), name) == 0;
}

// Back to the backend the environment names.
inline void ReleaseBackend() {
    platform::ShutdownBackend();
    platform::RequestBackend("");
}

// A second program with its standard input and output on pipes.
class Peer {
public:
    explicit Peer(const std::vector<std::string>& argv) {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        toPeer_ = in[1];
        fromPeer_ = out[0];
    }
    ~Peer() {
        CloseInput();
        if (fromPeer_ >= 0) close(fromPeer_);
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool Started() const { return pid_ > 0; }

    // Let the peer's standard input end (it takes that as the sign to stop).
    void CloseInput() {
        if (toPeer_ >= 0) close(toPeer_);
        toPeer_ = -1;
    }

    // Read one line of the peer's output, running idle() while waiting;
    // false at the end of its output or after timeoutMs.
    template <typename Idle>
    bool ReadLine(std::string& line, int timeoutMs, Idle idle) {
        line.clear();
        const auto start = platform::Ticks();
        while (static_cast<int>(platform::Ticks() - start) < timeoutMs) {
            size_t nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return true;
            }
            pollfd p{fromPeer_, POLLIN, 0};
            if (poll(&p, 1, 10) > 0) {
                char buf[512];
                ssize_t n = read(fromPeer_, buf, sizeof(buf));
                if (n <= 0) return false;
                buffer_.append(buf, static_cast<size_t>(n));
            }
            idle();
        }
        return false;
    }

    // Wait for the peer to end, running idle() meanwhile; its exit status,
    // or -1 after timeoutMs.
    template <typename Idle>
    int Wait(int timeoutMs, Idle idle) {
        const auto start = platform::Ticks();
        while (static_cast<int>(platform::Ticks() - start) < timeoutMs) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
            }
            idle();
            platform::SleepMilliseconds(2);
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    int toPeer_ = -1, fromPeer_ = -1;
    bool exited_ = false;
    std::string buffer_;
};

}  // namespace orvel::test
