// FTP commands against a real FTP server on loopback.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/core.hpp"
#include "ftp/ftp_internal.hpp"
#include "ftp/ftp_server_fixture.hpp"
#include "support/engine_fixture.hpp"

#include <orvel/ftp.hpp>

namespace fs = std::filesystem;

namespace orvel::test {
namespace {

using Server = LoopbackFtpServer;

std::string Pattern(std::size_t size, unsigned seed = 1) {
    std::string s(size, '\0');
    // The seed is mixed into the starting state, so different seeds give different contents while
    // equal arguments always give equal bytes; tests compare downloads against a fresh Pattern
    // call.
    uint32_t x = seed * 2654435761u + 12345u;
    for (char& c : s) {
        x = x * 1103515245u + 12345u;
        // Each byte takes the low byte of the state shifted right by 16.
        c = static_cast<char>(x >> 16);
    }
    return s;
}

void Write(const std::string& path, const std::string& bytes) {
    // Parent folders are made first so nested names such as "sub/inner file.txt" can be written.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as raw bytes; a missing file gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A port on loopback that nothing listens on.
int ClosedPort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Binding to port 0 lets the kernel choose a free loopback port; getsockname reads that number
    // back, and closing the socket leaves the port with no listener, so connecting there is
    // refused.
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    socklen_t len = sizeof(a);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

using Entry = std::tuple<std::string, int, int>;   // name, type, size

// Walk the listing cursor over the current folder.
std::set<Entry> Listing() {
    // A file type of -1 marks the end of the cursor; the guard stops after 100 entries so a cursor
    // that never ends cannot hang the test, and the set makes the comparison ignore listing order.
    std::set<Entry> out;
    FtpFindFirst();
    for (int guard = 0; GetFtpFileType() != -1 && guard < 100; ++guard) {
        out.insert({GetFtpFileName(), GetFtpFileType(), GetFtpFileSize()});
        FtpFindNext();
    }
    return out;
}

class FtpTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // Every test gets its own server process serving a fresh root folder.
        ASSERT_TRUE(server.Start(root.path())) << server.error();
    }
    void TearDown() override {
        // Disconnects before the server stops, and resets the stall limit so a test that changed
        // it does not affect the next one.
        FtpDisconnect();
        ftp::SetStallLimitForTesting(0);
        server.Stop();
        CoreTest::TearDown();
    }
    void Connect() {
        FtpConnect(server.Address().c_str(), Server::kUser, Server::kPassword);
        // ASSERT here only returns from Connect, so a test whose connection failed continues and
        // fails on its own expectations.
        ASSERT_EQ(GetFtpStatus(), 1) << GetFtpFailureText();
        ASSERT_EQ(GetFtpFailure(), 0);
    }
    // Run FtpProceed until the download ends; the progress after each step.
    std::vector<int> ProceedToEnd(int maxSteps) {
        std::vector<int> seen;
        // The loop stops once progress is -1, and that -1 is pushed as the last element, as in
        // {30, 60, 90, 100, -1}.
        for (int i = 0; i < maxSteps && GetFtpProgress() != -1; ++i) {
            FtpProceed();
            seen.push_back(GetFtpProgress());
        }
        return seen;
    }

    // Members are destroyed in reverse order, so the server stops before the temporary folders are
    // removed.
    TempDir root;    // served by the server
    TempDir local;   // the program's side
    Server server;
};

//------------------------------------------------------------------------------
// Connection
//------------------------------------------------------------------------------
TEST_F(FtpTest, ConnectWhileConnectedChangesNothing) {
    Write(root / "a.txt", "hello");
    EXPECT_EQ(GetFtpStatus(), 0);
    Connect();
    // A second FtpConnect while connected is ignored: the status stays 1, no failure is set, and
    // the cursor still lists a.txt from the first server.
    FtpConnect(("127.0.0.1:" + std::to_string(ClosedPort())).c_str(), "nobody", "nothing");
    EXPECT_EQ(GetFtpStatus(), 1);
    EXPECT_EQ(GetFtpFailure(), 0);
    FtpFindFirst();   // still the first server
    EXPECT_EQ(GetFtpFileName(), "a.txt");

    FtpDisconnect();
    EXPECT_EQ(GetFtpStatus(), 0);
    // After disconnecting, both the listing cursor and the download progress read -1.
    EXPECT_EQ(GetFtpFileType(), -1);
    EXPECT_EQ(GetFtpProgress(), -1);
}

TEST_F(FtpTest, FailedConnectKeepsTheReplyButNeverThePassword) {
    const std::string wrong = "Wr0ng-Pass-4471";
    struct Case {
        std::string server, password, textStart;
    } cases[] = {
        {server.Address(), wrong, "530"},                                    // server's reply
        {"127.0.0.1:" + std::to_string(ClosedPort()), Server::kPassword, ""},   // nobody there
        {"127.0.0.1/x@evil.example:21", Server::kPassword, "Invalid server name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server);
        FtpConnect(c.server.c_str(), Server::kUser, c.password.c_str());
        EXPECT_EQ(GetFtpStatus(), 0);
        std::string text = GetFtpFailureText();
        EXPECT_FALSE(text.empty());
        // rfind(prefix, 0) == 0 tests "starts with"; for the closed port the prefix is empty, so
        // any non-empty text passes.
        EXPECT_EQ(text.rfind(c.textStart, 0), 0u) << text;
        EXPECT_EQ(text.find(c.password), std::string::npos) << text;
        EXPECT_LE(text.size(), 255u);
        // GetFtpFailure reports 1 a single time and then reads 0, while the failure text stays for
        // later reads.
        EXPECT_EQ(GetFtpFailure(), 1);   // once ...
        EXPECT_EQ(GetFtpFailure(), 0);   // ... then cleared
        EXPECT_EQ(GetFtpFailureText(), text);
    }
    // The real password still works afterwards.
    Connect();
}

TEST_F(FtpTest, LostServerDisconnectsAndKeepsTheFailure) {
    fs::create_directories(root / "sub");
    Connect();
    server.Stop();
    // The next command finds the connection lost, so the status drops to 0 and the failure is
    // kept.
    FtpSetDir("sub");
    EXPECT_EQ(GetFtpStatus(), 0);
    EXPECT_EQ(GetFtpFailure(), 1);
    EXPECT_FALSE(GetFtpFailureText().empty());

    // Commands without a connection fail the same way.
    FtpFindFirst();
    EXPECT_EQ(GetFtpFileType(), -1);
    EXPECT_EQ(GetFtpFailure(), 1);
    EXPECT_EQ(GetFtpFailureText(), "Not connected.");
}

//------------------------------------------------------------------------------
// Folders and listing
//------------------------------------------------------------------------------
TEST_F(FtpTest, ListsAndChangesFolders) {
    Write(root / "a.txt", "hello");
    Write(root / "big.bin", Pattern(70000));
    Write(root / "sub/inner file.txt", "abc");
    fs::create_directories(root / "empty");
    Connect();

    // Folders come as type 1 with size 0; files come as type 0 with their byte size.
    const std::set<Entry> top = {{"a.txt", 0, 5}, {"big.bin", 0, 70000}, {"sub", 1, 0},
                                 {"empty", 1, 0}};
    EXPECT_EQ(Listing(), top);
    EXPECT_EQ(GetFtpFailure(), 0);
    FtpFindFirst();
    EXPECT_EQ(GetFtpDir(), GetFtpFileName());   // the previous string command's text

    FtpSetDir("sub");
    EXPECT_EQ(Listing(), (std::set<Entry>{{"inner file.txt", 0, 3}}));
    FtpSetDir("..");
    EXPECT_EQ(Listing(), top);
    FtpSetDir("/sub");
    EXPECT_EQ(Listing(), (std::set<Entry>{{"inner file.txt", 0, 3}}));
    FtpSetDir("/empty");
    FtpFindFirst();
    EXPECT_EQ(GetFtpFileType(), -1);
    EXPECT_EQ(GetFtpFailure(), 0) << "an empty folder is not a failure";

    FtpSetDir("missing");
    // A missing folder gives the server's 550 reply, but the connection survives.
    EXPECT_EQ(GetFtpFailure(), 1);
    EXPECT_EQ(GetFtpFailureText().rfind("550", 0), 0u) << GetFtpFailureText();
    EXPECT_EQ(GetFtpStatus(), 1);   // the folder check after the failure succeeded
    FtpSetDir("/");
    EXPECT_EQ(Listing(), top);
    EXPECT_EQ(GetFtpFailure(), 0);
}

TEST_F(FtpTest, LargeSizesSaturateOrComeExactAndNamesComeAsTheServerSentThem) {
    // Sparse files: the sizes cost no disk.
    const uint64_t threeGb = 3ull << 30, fiveGb = 5ull << 30;
    for (const auto& [name, size] : {std::pair{"three.bin", threeGb}, std::pair{"five.bin", fiveGb}}) {
        // One byte is written and the file is then resized, so the size exists without being
        // written to disk.
        std::ofstream(root / name, std::ios::binary).put('\0');
        fs::resize_file(root / name, size);
    }
    const std::string oddName = "bell\x07tab\tend.txt", escapeName = "esc\x1b[0m\x7f";
    Write(root / oddName, "odd");
    Write(root / escapeName, "odd");
    // A CR inside or at the end of a name cannot come through the listing
    // intact: such an entry is left out, never given under another name.
    Write(root / "cr\rinside.txt", "cut");
    Write(root / "cr at the end\r", "cut");
    Connect();

    std::map<std::string, std::pair<int, int64_t>> seen;   // name: both sizes
    FtpFindFirst();
    for (int guard = 0; GetFtpFileType() != -1 && guard < 100; ++guard) {
        seen[GetFtpFileName()] = {GetFtpFileSize(), GetFtpFileSize64()};
        FtpFindNext();
    }
    // 3 << 30 is 3,221,225,472 bytes, above INT_MAX (2,147,483,647), so the int size saturates at
    // INT_MAX while the 64-bit size stays exact; the two names containing a CR do not appear.
    const std::map<std::string, std::pair<int, int64_t>> expected = {
        {"three.bin", {INT_MAX, static_cast<int64_t>(threeGb)}},
        {"five.bin", {INT_MAX, static_cast<int64_t>(fiveGb)}},
        {oddName, {3, 3}},
        {escapeName, {3, 3}},
    };
    EXPECT_EQ(seen, expected);
    // Dropping those entries sets the failure flag with text that mentions a line break.
    EXPECT_EQ(GetFtpFailure(), 1);
    EXPECT_NE(GetFtpFailureText().find("line break"), std::string::npos) << GetFtpFailureText();

    // A step-by-step download of more than 4 GB counts against the whole size.
    const std::string target = local / "five.bin";
    // Size 0 lets the listing's size be used, so expectedTotal becomes the full 5 GB rather than a
    // truncated value.
    FtpGetFile("five.bin", target.c_str(), 0);
    ASSERT_EQ(GetFtpProgress(), 0) << GetFtpFailureText();
    EXPECT_EQ(ftp::gFtp.expectedTotal, fiveGb);
    FtpProceed();
    // One step reads 3072 bytes; 3072 * 100 / 5,368,709,120 rounds down to 0 percent.
    EXPECT_EQ(ftp::gFtp.received, 3072u);
    EXPECT_EQ(GetFtpProgress(), 0);
    FtpTerminate();
}

//------------------------------------------------------------------------------
// Upload and delete
//------------------------------------------------------------------------------
TEST_F(FtpTest, UploadsUnderTheGivenName) {
    Connect();
    // The process id keeps the name apart from other runs that share the program folder's media
    // folder.
    const std::string inMedia = "ftp-upload-" + std::to_string(getpid()) + ".bin";
    const std::string mediaFolder = core::ProgramFolder() + "media";
    // create_directories returns true only when it made the folder, so cleanup removes the folder
    // only in that case.
    bool madeMedia = fs::create_directories(mediaFolder);
    Write(mediaFolder + "/" + inMedia, Pattern(5000, 2));

    auto cwd = fs::current_path();
    // The working folder moves to local so "plain.bin" resolves there; it is restored before the
    // checks.
    fs::current_path(local.path());
    Write(local / "plain.bin", Pattern(3000, 3));

    FtpPutFile("plain.bin");        // found in the current folder
    FtpPutFile(inMedia.c_str());    // found in the media folder
    // A name found in neither folder uploads nothing and sets the failure.
    FtpPutFile("not-there.bin");
    fs::current_path(cwd);

    EXPECT_EQ(Read(root / "plain.bin"), Pattern(3000, 3));
    EXPECT_EQ(Read(root / inMedia), Pattern(5000, 2));
    EXPECT_FALSE(fs::exists(root / "not-there.bin"));
    EXPECT_EQ(GetFtpFailure(), 1);

    fs::remove(mediaFolder + "/" + inMedia);
    if (madeMedia) fs::remove(mediaFolder);
}

TEST_F(FtpTest, DeletesFiles) {
    Write(root / "x.txt", "x");
    Connect();
    FtpDeleteFile("x.txt");
    EXPECT_EQ(GetFtpFailure(), 0) << GetFtpFailureText();
    EXPECT_FALSE(fs::exists(root / "x.txt"));
    // Deleting the same file again fails with the server's 550 reply.
    FtpDeleteFile("x.txt");
    EXPECT_EQ(GetFtpFailure(), 1);
    EXPECT_EQ(GetFtpFailureText().rfind("550", 0), 0u) << GetFtpFailureText();
}

//------------------------------------------------------------------------------
// Downloads
//------------------------------------------------------------------------------
TEST_F(FtpTest, DownloadsWholeFilesAndKeepsTheLocalFileOnFailure) {
    Write(root / "data.bin", Pattern(100000));
    Write(local / "keep.bin", "precious");
    Connect();

    // Without a size argument the whole download runs in this one call, so the file can be read
    // right away.
    FtpGetFile("data.bin", (local / "copy.bin").c_str());
    EXPECT_EQ(GetFtpFailure(), 0) << GetFtpFailureText();
    EXPECT_EQ(Read(local / "copy.bin"), Pattern(100000));

    FtpGetFile("nope.bin", (local / "keep.bin").c_str());
    EXPECT_EQ(GetFtpFailure(), 1);
    EXPECT_EQ(GetFtpFailureText().rfind("550", 0), 0u) << GetFtpFailureText();
    EXPECT_EQ(Read(local / "keep.bin"), "precious");
    // Exactly two entries, copy.bin and keep.bin, shows the failed download left no extra file
    // behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(local.path()), fs::directory_iterator()), 2);
}

TEST_F(FtpTest, StepByStepProgressCountsThreeKilobytesPerStep) {
    Write(root / "ten.bin", Pattern(10240));
    Write(root / "sub/ten.bin", Pattern(10240));
    Connect();
    struct Case {
        const char* remote;
        int size;
        std::vector<int> progress;
    } cases[] = {
        // In the listing: its size (10,240) counts, not the caller's.
        {"ten.bin", 999, {30, 60, 90, 100, -1}},
        // Not a name of the listing: the caller's size counts.
        {"sub/ten.bin", 20480, {15, 30, 45, 50, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remote);
        std::string target = local / "step.bin";
        // Progress reads -1 before each case, so the previous download must have fully ended.
        EXPECT_EQ(GetFtpProgress(), -1);
        // With 3072 bytes per step, 10,240 gives 30, 60, 90, then 100 for the last 1024 bytes;
        // against 20,480 the same steps give 15, 30, 45, 50.
        FtpGetFile(c.remote, target.c_str(), c.size);
        ASSERT_EQ(GetFtpProgress(), 0) << GetFtpFailureText();
        EXPECT_EQ(ProceedToEnd(10), c.progress);
        EXPECT_EQ(Read(target), Pattern(10240));
        EXPECT_EQ(GetFtpFailure(), 0);
    }
}

TEST_F(FtpTest, TerminateDeletesOnlyAPartialFile) {
    Write(root / "big.bin", Pattern(100000));
    Write(root / "small.bin", "small");
    Connect();

    std::string partial = local / "partial.bin";
    // A size argument starts a step-by-step download; the first FtpProceed already creates the
    // partial file.
    FtpGetFile("big.bin", partial.c_str(), 0);
    FtpProceed();
    EXPECT_GT(GetFtpProgress(), 0);
    EXPECT_TRUE(fs::exists(partial));
    FtpTerminate();
    EXPECT_EQ(GetFtpProgress(), -1);
    EXPECT_FALSE(fs::exists(partial));

    std::string done = local / "done.bin";
    FtpGetFile("small.bin", done.c_str(), 0);
    ProceedToEnd(10);
    // ProceedToEnd already brought progress to -1, so FtpTerminate has no running download to
    // delete.
    FtpTerminate();   // nothing runs any more: the finished file stays
    EXPECT_EQ(Read(done), "small");

    // The connection is usable after an aborted download.
    FtpGetFile("small.bin", (local / "again.bin").c_str());
    EXPECT_EQ(Read(local / "again.bin"), "small");
    EXPECT_EQ(GetFtpFailure(), 0);
}

TEST_F(FtpTest, StalledDownloadIsAbandoned) {
    // The second Start stops the server from SetUp and starts one that stops sending after 4096
    // bytes of any download.
    ASSERT_TRUE(server.Start(root.path(), 4096)) << server.error();
    // Changes the library's stall limit for this test only; TearDown puts it back to 0.
    ftp::SetStallLimitForTesting(300);
    Write(root / "big.bin", Pattern(100000));
    Connect();

    std::string target = local / "stalled.bin";
    FtpGetFile("big.bin", target.c_str(), 0);
    ASSERT_EQ(GetFtpProgress(), 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int lastProgress = 0;
    while (GetFtpProgress() != -1 && std::chrono::steady_clock::now() < deadline) {
        lastProgress = GetFtpProgress();
        FtpProceed();
    }
    EXPECT_EQ(GetFtpProgress(), -1);
    // 4096 * 100 / 100,000 = 4.096, which rounds down to 4 percent.
    EXPECT_EQ(lastProgress, 4);   // 4096 of 100,000 bytes came in
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(GetFtpFailure(), 1) << "a stalled download is not a finished one";
    // Abandoning the download keeps the control connection open.
    EXPECT_EQ(GetFtpStatus(), 1);
}

TEST_F(FtpTest, SeveralMegabytesStepByStep) {
    // 3,145,851 bytes: 3 MB is exactly 1024 steps of 3072, and the extra 123 bytes need a 1025th.
    const std::size_t size = 3 * 1024 * 1024 + 123;
    Write(root / "large.bin", Pattern(size, 7));
    Connect();

    std::string target = local / "large.bin";
    FtpGetFile("large.bin", target.c_str(), 0);
    int steps = 0, previous = 0;
    bool monotonic = true;
    auto longest = std::chrono::steady_clock::duration::zero();
    // The 10,000-step cap keeps a download that never ends from hanging the test.
    while (GetFtpProgress() != -1 && steps < 10000) {
        auto start = std::chrono::steady_clock::now();
        FtpProceed();
        longest = std::max(longest, std::chrono::steady_clock::now() - start);
        ++steps;
        // Only values other than -1 are checked, so the final -1 does not count as going
        // backwards.
        if (GetFtpProgress() != -1) {
            monotonic = monotonic && GetFtpProgress() >= previous;
            previous = GetFtpProgress();
        }
    }
    EXPECT_EQ(GetFtpProgress(), -1);
    EXPECT_TRUE(monotonic);
    EXPECT_EQ(previous, 100);
    // At most 3072 bytes per step, plus the step that finds the end.
    EXPECT_GE(steps, static_cast<int>((size + 3071) / 3072) + 1);
    EXPECT_EQ(Read(target), Pattern(size, 7));
    // The step count and the longest single FtpProceed in microseconds are written to the test's
    // recorded properties.
    RecordProperty("steps", steps);
    RecordProperty("longest_step_us",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(longest).count()));
}

}  // namespace
}  // namespace orvel::test
