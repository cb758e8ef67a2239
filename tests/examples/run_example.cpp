// Runs one example program as a person would, without a person: headless,
// driven by an input script, in a folder of its own. It passes when the
// program ended by itself with status 0 and without a runtime error on
// standard error, and the picture its script saved is not one colour.
//
//   run_example PROGRAM PICTURE [--ftp | --window] STEP...
//   run_example PROGRAM PICTURE --net STEP... --joiner STEP...
//
// The steps are joined into ORVEL_SCRIPT; a step "shot" saves PICTURE.
// --ftp starts the loopback FTP server of the FTP tests on a folder with a
// text file and a subfolder, and names it and its user on the program's
// command line (the password goes in ORVEL_FTP_PASSWORD).
// --window runs it in a real window on the X server named by DISPLAY (one
// window test at a time), and skips (status 77) without one.
// --net runs a networked example twice on loopback, on a UDP port of its
// own: "netsprites Host" with the first steps, then, once it says it hosts,
// "netsprites Joiner" with the steps after --joiner (its "shot" saves
// PICTURE with "-joiner" added). Both must pass the checks above, and the
// host must have printed that the joiner left where the joiner says it
// ended, away from where it started.

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ftp/ftp_server_fixture.hpp"
#include "support/x_screen.hpp"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

namespace fs = std::filesystem;

namespace {

constexpr int kTimeLimitSeconds = 60;
constexpr int kSkipped = 77;   // the tests' SKIP_RETURN_CODE

int Fail(const std::string& why) {
    std::fprintf(stderr, "run_example: FAILED: %s\n", why.c_str());
    return 1;
}

// One running copy of a program: its standard output and error are
// collected while it runs.
struct Child {
    pid_t pid = -1;
    int fds[2] = {-1, -1};   // its standard output and error, open until it closes them
    std::string output, errors;
    bool ended = false;      // by itself, within the time limit
    int status = -1;
};

// Start the program in folder with the environment set (a variable set to
// "-" is removed).
bool Start(Child& child, const std::vector<std::string>& argv, const fs::path& folder,
           const std::map<std::string, std::string>& env) {
    int out[2], err[2];
    if (pipe(out) != 0) return false;
    if (pipe(err) != 0) {
        close(out[0]);
        close(out[1]);
        return false;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
        if (chdir(folder.c_str()) != 0) _exit(126);
        for (const auto& [name, value] : env) {
            if (value == "-") unsetenv(name.c_str());
            else setenv(name.c_str(), value.c_str(), 1);
        }
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    child.fds[0] = out[0];
    child.fds[1] = err[0];
    child.pid = pid;
    if (pid < 0) {
        close(out[0]);
        close(err[0]);
        child.fds[0] = child.fds[1] = -1;
    }
    return pid > 0;
}

// Collect what the children write until done() holds or every child has
// closed its output (it ended), or the deadline passes.
void Collect(const std::vector<Child*>& children, std::chrono::steady_clock::time_point deadline,
             const std::function<bool()>& done) {
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        std::vector<pollfd> polls;
        std::vector<std::pair<Child*, int>> owners;
        for (Child* c : children)
            for (int i = 0; i < 2; ++i)
                if (c->fds[i] >= 0) {
                    polls.push_back(pollfd{c->fds[i], POLLIN, 0});
                    owners.emplace_back(c, i);
                }
        if (polls.empty()) return;
        if (poll(polls.data(), polls.size(), 200) <= 0) continue;
        for (std::size_t k = 0; k < polls.size(); ++k) {
            if (!polls[k].revents) continue;
            auto [c, i] = owners[k];
            char buf[4096];
            const ssize_t n = read(c->fds[i], buf, sizeof buf);
            if (n > 0) {
                (i == 0 ? c->output : c->errors).append(buf, static_cast<size_t>(n));
            } else {
                close(c->fds[i]);
                c->fds[i] = -1;
            }
        }
    }
}

// Wait for a child that closed its output (the exit follows at once); one
// still writing after the time limit is killed.
void Reap(Child& child) {
    if (child.pid <= 0) return;
    const bool open = child.fds[0] >= 0 || child.fds[1] >= 0;
    for (int& fd : child.fds)
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
    if (open) kill(child.pid, SIGKILL);
    int status = 0;
    while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    child.pid = -1;
    if (open) return;
    child.ended = WIFEXITED(status);
    child.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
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

// What is wrong with a copy's run ("" when nothing): it must have ended by
// itself with status 0, without a runtime error, and saved a picture that is
// not one colour.
std::string Problem(const Child& child, const std::string& picture) {
    if (!child.ended) return "the program did not end within " + std::to_string(kTimeLimitSeconds) + " s";
    if (child.status != 0) return "the program ended with status " + std::to_string(child.status);
    for (const char* sign : {"Runtime Error", "Early Exit Error", "orvel:"})
        if (child.errors.find(sign) != std::string::npos) return std::string("the program reported \"") + sign + "\"";
    int width = 0, height = 0;
    const double drawn = NotBackground(picture, width, height);
    if (drawn < 0) return "no picture was saved at " + picture;
    // Something must have been drawn on the background: 0.5% of the pixels.
    if (drawn < 0.005) return "the picture is blank (" + std::to_string(drawn * 100) + "% of it drawn)";
    std::printf("run_example: picture %s, %dx%d, %.1f%% of it not background\n", picture.c_str(), width, height,
                drawn * 100);
    return "";
}

void Show(const char* who, const Child& child) {
    if (!child.output.empty()) std::printf("--- %s's standard output:\n%s---\n", who, child.output.c_str());
    if (!child.errors.empty()) std::fprintf(stderr, "--- %s's standard error:\n%s---\n", who, child.errors.c_str());
    std::fflush(stdout);
}

// The steps joined into one script; "shot" saves picture.
std::string Script(char** first, char** last, const std::string& picture) {
    std::string script;
    for (char** a = first; a != last; ++a) {
        std::string step = *a;
        if (step == "shot") step += " " + picture;
        script += (script.empty() ? "" : "; ") + step;
    }
    return script;
}

// A UDP port for the networked runs, away from the multiplayer tests'
// ports (21000 to 36999) and the system's own (32768 and up); 0 if none is free.
uint16_t FreeUdpPort() {
    for (int attempt = 0; attempt < 64; ++attempt) {
        const uint16_t port = uint16_t(17000 + (getpid() * 7 + attempt) % 4000);
        const int sock = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        const bool free = bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(sock);
        if (free) return port;
    }
    return 0;
}

// Where the joining copy of a networked run saves its picture.
std::string JoinerPicture(const std::string& picture) {
    return fs::path(picture).replace_extension("").string() + "-joiner.png";
}

// "x,y" after marker in text, or "" when the marker is missing.
std::string PositionAfter(const std::string& text, const std::string& marker) {
    const std::size_t at = text.find(marker);
    if (at == std::string::npos) return "";
    const std::size_t from = at + marker.size(), end = text.find('\n', from);
    return text.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

// Two copies of a networked example in one session on loopback: the first
// hosts and runs hostSteps, the second joins once the first hosts and runs
// joinerSteps. Besides each copy's usual checks, the host must have seen the
// joiner's ball where the joiner ended, after it moved.
int RunNetworked(const std::string& program, const std::string& picture, const fs::path& folder,
                 std::map<std::string, std::string> env, const std::string& hostSteps,
                 const std::string& joinerSteps) {
    env["ORVEL_NET_TIMEOUT_MS"] = "2000";
    const std::string joinerPicture = JoinerPicture(picture);
    fs::remove(joinerPicture);
    std::printf("run_example: port %s\nrun_example: host ORVEL_SCRIPT=%s\nrun_example: joiner ORVEL_SCRIPT=%s\n",
                env["ORVEL_NET_PORT"].c_str(), hostSteps.c_str(), joinerSteps.c_str());
    std::fflush(stdout);

    Child host, joiner;
    env["ORVEL_SCRIPT"] = hostSteps;
    if (!Start(host, {program, "Host"}, folder, env)) return Fail("the host could not be started");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kTimeLimitSeconds);
    Collect({&host}, deadline, [&] { return host.output.find("hosting as player") != std::string::npos; });
    bool joinerStarted = false;
    if (host.output.find("hosting as player") != std::string::npos) {
        env["ORVEL_SCRIPT"] = joinerSteps;
        joinerStarted = Start(joiner, {program, "Joiner"}, folder, env);
    }
    Collect({&host, &joiner}, deadline, [] { return false; });
    Reap(host);
    Reap(joiner);
    Show("host", host);
    Show("joiner", joiner);

    if (!joinerStarted) return Fail("the host never said it hosts a session, so no joiner was started");
    if (const std::string why = Problem(host, picture); !why.empty()) return Fail("host: " + why);
    if (const std::string why = Problem(joiner, joinerPicture); !why.empty()) return Fail("joiner: " + why);
    const std::string started = PositionAfter(joiner.output, "(Joiner) at "),
                      ended = PositionAfter(joiner.output, "left at "),
                      seen = PositionAfter(host.output, "(Joiner) left, last seen at ");
    if (started.empty() || ended.empty()) return Fail("the joiner did not say where it started and ended");
    if (started == ended) return Fail("the joiner's ball did not move (" + started + ")");
    if (seen != ended)
        return Fail("the host last saw the joiner at \"" + seen + "\", but the joiner ended at " + ended);
    std::printf("run_example: passed; the host saw the joiner move from %s to %s\n", started.c_str(), ended.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return Fail("usage: run_example PROGRAM PICTURE [--ftp|--window|--net] STEP... [--joiner STEP...]");
    const std::string program = fs::absolute(argv[1]).string(), picture = fs::absolute(argv[2]).string();
    const std::string option = argv[3];
    const bool ftp = option == "--ftp", window = option == "--window", net = option == "--net";
    char** first = argv + (ftp || window || net ? 4 : 3);
    char** joinerFirst = std::find_if(first, argv + argc, [](const char* a) { return std::string(a) == "--joiner"; });
    if (net != (joinerFirst != argv + argc)) return Fail("--net goes with --joiner and the joiner's steps");

    std::unique_ptr<orvel::test::XServerLock> xserver;
    if (window) {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) {
            std::printf("run_example: skipped: DISPLAY is not set, so there is no X server for a window\n");
            return kSkipped;
        }
        xserver = std::make_unique<orvel::test::XServerLock>();   // one window test on the server at a time
    }

    char folderName[] = "/tmp/orvel-example-XXXXXX";
    if (!mkdtemp(folderName)) return Fail("no temporary folder");
    const fs::path folder = folderName;
    fs::remove(picture);

    std::vector<std::string> args = {program};
    std::map<std::string, std::string> env = {{"ORVEL_BACKEND", window ? "-" : "headless"}, {"ORVEL_NO_DIALOGS", "1"},
                                              {"SDL_AUDIODRIVER", "dummy"}};
    // A program that plays over the network looks for sessions on this
    // machine only, on a port no other test uses.
    const uint16_t port = FreeUdpPort();
    if (port == 0) return Fail("no free UDP port");
    env["ORVEL_NET_PORT"] = std::to_string(port);
    env["ORVEL_NET_SEARCH_NETWORKS"] = "0";
    if (net) {
        const int status = RunNetworked(program, picture, folder, env, Script(first, joinerFirst, picture),
                                        Script(joinerFirst + 1, argv + argc, JoinerPicture(picture)));
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        return status;
    }
    env["ORVEL_SCRIPT"] = Script(first, argv + argc, picture);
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

    std::printf("run_example: %s\nrun_example: ORVEL_SCRIPT=%s\n", program.c_str(), env["ORVEL_SCRIPT"].c_str());
    std::fflush(stdout);
    Child child;
    if (Start(child, args, folder, env))
        Collect({&child}, std::chrono::steady_clock::now() + std::chrono::seconds(kTimeLimitSeconds),
                [] { return false; });
    Reap(child);
    server.Stop();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    Show("the program", child);
    if (const std::string why = Problem(child, picture); !why.empty()) return Fail(why);
    std::printf("run_example: passed\n");
    return 0;
}
