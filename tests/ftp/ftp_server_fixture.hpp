// FTP tests — a real FTP server on loopback for each test.
#pragma once

#include <sys/types.h>

#include <string>

namespace orvel::test {

// Runs tests/ftp/ftp_server.py (Debian's python3 with pyftpdlib) on
// 127.0.0.1 at a free port, serving one folder to one user.
class LoopbackFtpServer {
public:
    static constexpr const char* kUser = "orvel-tester";
    static constexpr const char* kPassword = "Lb-9fQ2-secret";

    LoopbackFtpServer() = default;
    ~LoopbackFtpServer() { Stop(); }
    LoopbackFtpServer(const LoopbackFtpServer&) = delete;
    LoopbackFtpServer& operator=(const LoopbackFtpServer&) = delete;

    // Start serving root; stallAfter > 0 makes every download hang after
    // that many bytes. False (with error()) when the server did not come up.
    bool Start(const std::string& root, int stallAfter = 0);
    void Stop();
    // "127.0.0.1:<port>"
    std::string Address() const;
    const std::string& error() const { return error_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string error_;
};

}  // namespace orvel::test
