// Runs one example program as a person would, without a person: headless,
// driven by an input script, in a folder of its own. It passes when the
// program ended by itself with status 0 and without a runtime error on
// standard error, and the picture its script saved is not one colour.
//
//   run_example PROGRAM PICTURE [--ftp] STEP...
//
// The steps are joined into ORVEL_SCRIPT; a step "shot" saves PICTURE.
// --ftp starts the loopback FTP server of the FTP tests on a folder with a
// text file and a subfolder, and names it and its user on the program's
// command line (the password goes in ORVEL_FTP_PASSWORD).

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ftp/ftp_server_fixture.hpp"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

namespace fs = std::filesystem;

namespace {

constexpr int kTimeLimitSeconds = 60;

int Fail(const std::string& why) {
    std::fprintf(stderr, "run_example: FAILED: %s\n", why.c_str());
    return 1;
}

struct Outcome {
    bool ended = false;   // by itself, within the time limit
    int status = -1;
    std::string errors;   // what it wrote to standard error
};

// Start the program in folder with the environment set, collect its
// standard error, and wait for it (killing it after the time limit).
Outcome Run(const std::vector<std::string>& argv, const fs::path& folder, const std::map<std::string, std::string>& env) {
    Outcome out;
    int fds[2];
    if (pipe(fds) != 0) return out;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDERR_FILENO);
        close(fds[0]);
        close(fds[1]);
        if (chdir(folder.c_str()) != 0) _exit(126);
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return out;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kTimeLimitSeconds);
    bool open = true;
    while (open && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) continue;
        char buf[4096];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n > 0) out.errors.append(buf, static_cast<size_t>(n));
        else open = false;   // the program closed standard error: it ended
    }
    close(fds[0]);
    int status = 0;
    if (open) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return out;
    }
    // Standard error closed; the exit follows at once.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    out.ended = WIFEXITED(status);
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return out;
}

// The share of the picture's pixels that are not its most common colour,
// or -1 when it cannot be read.
double NotBackground(const std::string& path, int& width, int& height) {
    int comp = 0;
    unsigned char* data = stbi_load(path.c_str(), &width, &height, &comp, 3);
    if (!data) return -1;
    std::map<uint32_t, long> counts;
    const long pixels = static_cast<long>(width) * height;
    for (long i = 0; i < pixels; ++i)
        ++counts[(uint32_t{data[i * 3]} << 16) | (uint32_t{data[i * 3 + 1]} << 8) | data[i * 3 + 2]];
    stbi_image_free(data);
    long most = 0;
    for (const auto& [colour, count] : counts) most = std::max(most, count);
    return pixels > 0 ? 1.0 - static_cast<double>(most) / pixels : -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return Fail("usage: run_example PROGRAM PICTURE [--ftp] STEP...");
    const std::string program = fs::absolute(argv[1]).string(), picture = fs::absolute(argv[2]).string();
    int first = 3;
    const bool ftp = std::string(argv[3]) == "--ftp";
    if (ftp) ++first;
    std::string script;
    for (int i = first; i < argc; ++i) {
        std::string step = argv[i];
        if (step == "shot") step += " " + picture;
        script += (script.empty() ? "" : "; ") + step;
    }

    char folderName[] = "/tmp/orvel-example-XXXXXX";
    if (!mkdtemp(folderName)) return Fail("no temporary folder");
    const fs::path folder = folderName;
    fs::remove(picture);

    std::vector<std::string> args = {program};
    std::map<std::string, std::string> env = {{"ORVEL_BACKEND", "headless"}, {"ORVEL_NO_DIALOGS", "1"},
                                              {"SDL_AUDIODRIVER", "dummy"}, {"ORVEL_SCRIPT", script}};
    orvel::test::LoopbackFtpServer server;
    if (ftp) {
        const fs::path root = folder / "served";
        fs::create_directories(root / "pub");
        std::ofstream text(root / "welcome.txt");
        text << "Welcome to the loopback server of the examples.\r\n";
        for (int i = 1; i <= 400; ++i) text << "Line " << i << " of the file the FTP example downloads.\r\n";
        text.close();
        if (!server.Start(root.string())) return Fail(server.error());
        args.push_back(server.Address());
        args.push_back(orvel::test::LoopbackFtpServer::kUser);
        env["ORVEL_FTP_PASSWORD"] = orvel::test::LoopbackFtpServer::kPassword;
    }

    std::printf("run_example: %s\nrun_example: ORVEL_SCRIPT=%s\n", program.c_str(), script.c_str());
    std::fflush(stdout);
    const Outcome out = Run(args, folder, env);
    server.Stop();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    if (!out.errors.empty()) std::fprintf(stderr, "--- the program's standard error:\n%s---\n", out.errors.c_str());

    if (!out.ended) return Fail("the program did not end within " + std::to_string(kTimeLimitSeconds) + " s");
    if (out.status != 0) return Fail("the program ended with status " + std::to_string(out.status));
    for (const char* sign : {"Runtime Error", "Early Exit Error", "orvel:"})
        if (out.errors.find(sign) != std::string::npos) return Fail(std::string("the program reported \"") + sign + "\"");
    int width = 0, height = 0;
    const double drawn = NotBackground(picture, width, height);
    if (drawn < 0) return Fail("no picture was saved at " + picture);
    // Something must have been drawn on the background: 0.5% of the pixels.
    if (drawn < 0.005) return Fail("the picture is blank (" + std::to_string(drawn * 100) + "% of it drawn)");
    std::printf("run_example: passed; picture %s, %dx%d, %.1f%% of it not background\n", picture.c_str(), width,
                height, drawn * 100);
    return 0;
}
