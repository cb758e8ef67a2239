// A program that calls exit(0) inside AppMain ends cleanly: status 0 and
// nothing on standard error (the sanitizer build reports any use of an
// object after its destruction there), headless and in a real X window.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "support/engine_fixture.hpp"
#include "support/x_screen.hpp"

namespace orvel::test {
namespace {

struct Ending {
    bool ended = false;    // within the time allowed
    int status = -1;       // the wait status
    std::string errors;    // what it wrote to standard error
};

Ending RunExitProgram(const char* backend) {
    TempDir dir;
    const std::string errorsFile = dir / "stderr.txt";
    const pid_t child = fork();
    if (child == 0) {
        const int fd = open(errorsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) dup2(fd, 2);
        setenv("ORVEL_BACKEND", backend, 1);
        setenv("ORVEL_NO_DIALOGS", "1", 1);
        unsetenv("ORVEL_SCRIPT");
        if (chdir(dir.path().c_str()) != 0) _exit(126);
        execl(EXIT_PROGRAM_PATH, EXIT_PROGRAM_PATH, static_cast<char*>(nullptr));
        _exit(127);
    }
    Ending out;
    // Up to 60 seconds: the sanitizer build on a loaded machine starts slowly.
    for (int i = 0; i < 600 && !out.ended; ++i) {
        if (waitpid(child, &out.status, WNOHANG) == child) out.ended = true;
        else std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!out.ended) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    std::ifstream in(errorsFile);
    out.errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return out;
}

void ExpectCleanEnd(const Ending& e) {
    ASSERT_TRUE(e.ended) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(e.status)) << "ended by signal " << (WIFSIGNALED(e.status) ? WTERMSIG(e.status) : 0)
                                     << "\n" << e.errors;
    EXPECT_EQ(WIFEXITED(e.status) ? WEXITSTATUS(e.status) : -1, 0) << e.errors;
    EXPECT_EQ(e.errors.find("Sanitizer"), std::string::npos) << e.errors;
    EXPECT_EQ(e.errors.find("runtime error"), std::string::npos) << e.errors;
}

TEST(ExitInAppMain, EndsCleanlyHeadless) { ExpectCleanEnd(RunExitProgram("headless")); }

TEST(ExitInAppMain, EndsCleanlyInARealWindow) {
    if (!XDisplayAvailable()) GTEST_SKIP() << "no X server answers on $DISPLAY";
    XServerLock lock;
    ExpectCleanEnd(RunExitProgram("sdl"));
}

}  // namespace
}  // namespace orvel::test
