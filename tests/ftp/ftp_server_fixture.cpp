// FTP tests — starting and stopping the loopback FTP server.

#include "ftp/ftp_server_fixture.hpp"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <vector>

extern char** environ;

namespace orvel::test {

bool LoopbackFtpServer::Start(const std::string& root, int stallAfter) {
    // Stops any server left from an earlier Start first, so a second Start terminates and reaps
    // the old process before pid_ and port_ are overwritten.
    Stop();
    int fds[2];
    if (pipe(fds) != 0) {
        error_ = "pipe failed";
        return false;
    }
    std::vector<std::string> args = {ORVEL_FTP_PYTHON, ORVEL_FTP_SERVER_SCRIPT, "--root", root,
                                      "--user", kUser, "--password", kPassword};
    if (stallAfter > 0) {
        args.push_back("--stall-after");
        args.push_back(std::to_string(stallAfter));
    }
    std::vector<char*> argv;
    // argv holds pointers into the strings of args, so args must stay alive until posix_spawn has
    // run.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child the pipe's write end becomes stdout and both original descriptors are closed,
    // so stdout is the only write end the child keeps.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its write end so that read returns 0 once the child exits, instead of
    // waiting for a writer that is the parent itself.
    close(fds[1]);
    if (rc != 0) {
        pid_ = -1;
        close(fds[0]);
        error_ = std::string("cannot start ") + ORVEL_FTP_PYTHON;
        return false;
    }

    // The first line of its output is the port.
    std::string line;
    // Waits at most 20 seconds for a full line; the 200 ms poll timeout lets the loop re-check the
    // deadline, and a read of 0 or an error ends it early.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) continue;
        char buf[64];
        ssize_t n = read(fds[0], buf, sizeof(buf));
        if (n <= 0) break;
        line.append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    // atoi takes the leading digits, so "2121\n" gives 2121; an empty or non-numeric line gives 0,
    // which counts as failure and kills the child.
    port_ = std::atoi(line.c_str());
    if (port_ <= 0) {
        error_ = "the FTP server did not start (is python3-pyftpdlib installed? see scripts/setup.sh)";
        Stop();
        return false;
    }
    return true;
}

void LoopbackFtpServer::Stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    // Reset even when no process ran, so Address() after Stop reports port 0.
    pid_ = -1;
    port_ = 0;
}

std::string LoopbackFtpServer::Address() const { return "127.0.0.1:" + std::to_string(port_); }

}  // namespace orvel::test
