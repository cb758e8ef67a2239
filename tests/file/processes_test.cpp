// Other programs and named shared areas: a child started, seen running,
// stopped and seen ended; parameters that reach a program as arguments
// without a shell; two processes talking through a named area.

#include <sys/resource.h>

#include <cerrno>
#include <set>

#include <chrono>
#include <thread>

#include "file_fixture.hpp"
#include "platform/system/shared_memory.hpp"

namespace orvel::test {
namespace {

namespace fs = std::filesystem;

// Poll until the process has ended (false after ten seconds).
bool WaitEnded(int pid) {
    for (int i = 0; i < 1000; ++i) {
        if (!ExecutableRunning(pid)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// An area name of this test run, removed again at the end.
class AreaName {
public:
    explicit AreaName(const char* what) : name_(std::string(what) + "-orvel-test-" + std::to_string(getpid())) {}
    ~AreaName() { platform::RemoveSharedArea(name_); }
    const char* c_str() const { return name_.c_str(); }
private:
    std::string name_;
};

TEST_F(FileTest, ChildProcessStartsRunsAndStops) {
    const int pid = ExecuteExecutable("sleep", "30", "", 1);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(ExecutableRunning(pid), 1);
    // High priority where this user may raise it; never lower than ours.
    errno = 0;
    const int ours = getpriority(PRIO_PROCESS, 0);
    const int child = getpriority(PRIO_PROCESS, static_cast<id_t>(pid));
    EXPECT_LE(child, ours);
    if (geteuid() == 0) {
        EXPECT_LT(child, ours);
    }

    StopExecutable(pid);
    EXPECT_TRUE(WaitEnded(pid));
    EXPECT_EQ(ExecutableRunning(pid), 0);

    EXPECT_EQ(ExecuteExecutable("no-such-program-anywhere", "", ""), 0);
    EXPECT_EQ(ExecutableRunning(0), 0);
}

TEST_F(FileTest, ParametersBecomeArgumentsWithoutAShell) {
    fs::create_directory("work");
    const int pid = ExecuteExecutable("touch", "\"a b.txt\" 'c d.txt' e$(touch x).txt ; f\\\"g.txt", "work");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitEnded(pid));
    std::set<std::string> made;
    for (const auto& e : fs::directory_iterator("work")) made.insert(e.path().filename().string());
    EXPECT_EQ(made, (std::set<std::string>{"a b.txt", "c d.txt", "e$(touch", "x).txt", ";", "f\"g.txt"}));

    ExecuteFile("touch", "waited.txt", "work", 1);
    EXPECT_TRUE(fs::exists("work/waited.txt")) << "ExecuteFile with wait returns after the program";
}

TEST_F(FileTest, DocumentsGoToTheDesktopOpener) {
    // A stand-in opener first on PATH notes what it was asked to open.
    fs::create_directory("bin");
    WriteAll("bin/xdg-open", "#!/bin/sh\necho \"$1\" > \"$(dirname \"$0\")/opened.txt\"\n");
    fs::permissions("bin/xdg-open", fs::perms::owner_all);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (fs::absolute("bin").string() + ":" + path).c_str(), 1);
    WriteAll("letter.txt", "dear");
    ExecuteFile("letter.txt", "", "", 1);
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(ReadAll("bin/opened.txt"), fs::absolute("letter.txt").string() + "\n");
}

TEST_F(FileTest, NamedAreaLayoutAndLimits) {
    AreaName name("layout");
    WriteFilemapValue(name.c_str(), -5);
    WriteFilemapString(name.c_str(), "abc");
    auto* area = static_cast<const uint8_t*>(platform::MapSharedArea(name.c_str(), 1024, false));
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(area), 12),
              Le32(static_cast<uint32_t>(-5)) + Le32(3) + std::string("abc\0", 4));

    WriteFilemapString(name.c_str(), std::string(1001, 'x').c_str());
    EXPECT_EQ(ReadFilemapString(name.c_str()), "abc") << "1001 characters change nothing";
    WriteFilemapString(name.c_str(), std::string(1000, 'y').c_str());
    EXPECT_EQ(ReadFilemapString(name.c_str()), std::string(1000, 'y'));
    EXPECT_EQ(ReadFilemapValue(name.c_str()), -5);
    platform::UnmapSharedArea(const_cast<uint8_t*>(area), 1024);

    // Names are the program's own: path-like names are areas like any other,
    // and names that differ never share an area.
    AreaName dots("../..");
    AreaName escaped("%2E%2E%2F%2E%2E");
    WriteFilemapValue(dots.c_str(), 1);
    WriteFilemapValue(escaped.c_str(), 2);
    EXPECT_EQ(ReadFilemapValue(dots.c_str()), 1);
    EXPECT_EQ(ReadFilemapValue(escaped.c_str()), 2);
}

TEST_F(FileTest, TwoProcessesTalkThroughANamedArea) {
    AreaName name("talk");
    WriteFilemapValue(name.c_str(), 41);
    WriteFilemapString(name.c_str(), "ping");
    const int pid = ExecuteExecutable(ORVEL_AREA_PEER, name.c_str(), "");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitEnded(pid));
    EXPECT_EQ(ReadFilemapValue(name.c_str()), 42);
    EXPECT_EQ(ReadFilemapString(name.c_str()), "ping pong");
}

}  // namespace
}  // namespace orvel::test
