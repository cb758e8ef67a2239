// Orvel platform — starting, watching and stopping other programs (POSIX).

#include "platform/system/process.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/system/filesystem.hpp"

extern char** environ;

namespace orvel::platform {
namespace {

//------------------------------------------------------------------------------
// Module state
//------------------------------------------------------------------------------
struct ProcessState {
    std::set<int> running;   // children started here and not yet seen ending
    std::set<int> ended;     // children started here that have ended (reaped)
};

ProcessState gProcesses;

//------------------------------------------------------------------------------
// Internal helpers
//------------------------------------------------------------------------------
bool IsExecutableFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string Absolute(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    return CurrentFolder() + "/" + path;
}

// Give the child a higher priority: ten steps above ours, or as far as the
// user's nice limit allows. Failing that it keeps the normal priority.
void RaisePriority(int pid) {
    errno = 0;
    const int ours = getpriority(PRIO_PROCESS, 0);
    if (errno != 0) return;
    int target = ours - 10 < -20 ? -20 : ours - 10;
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(pid), target) == 0) return;
    struct rlimit limit;
    if (getrlimit(RLIMIT_NICE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
    const int floor = 20 - static_cast<int>(limit.rlim_cur);
    if (floor < ours) setpriority(PRIO_PROCESS, static_cast<id_t>(pid), floor > target ? floor : target);
}

// A process that exists but has ended and waits to be collected by its parent.
bool IsZombie(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) return false;
    auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

}  // namespace

//------------------------------------------------------------------------------
// Arguments and programs
//------------------------------------------------------------------------------
std::vector<std::string> SplitArguments(const std::string& parameters) {
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;
    char quote = 0;   // the quote we are inside, 0 when none
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const char c = parameters[i];
        const char next = i + 1 < parameters.size() ? parameters[i + 1] : 0;
        if (quote == '\'') {
            if (c == '\'') quote = 0; else current += c;
            continue;
        }
        if (c == '\\' && (next == '"' || (next == '\'' && quote == 0))) {
            current += next;
            inArgument = true;
            ++i;
            continue;
        }
        if (quote == '"') {
            if (c == '"') quote = 0; else current += c;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            inArgument = true;
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (inArgument) arguments.push_back(current);
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument) arguments.push_back(current);
    return arguments;
}

std::string FindProgram(const std::string& name, bool currentFolderFirst) {
    if (name.empty()) return std::string();
    if (name.find('/') != std::string::npos) {
        const std::string path = Absolute(name);
        return IsExecutableFile(path) ? path : std::string();
    }
    if (currentFolderFirst) {
        const std::string local = Absolute(name);
        if (IsExecutableFile(local)) return local;
    }
    const char* env = std::getenv("PATH");
    const std::string path = env && *env ? env : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        const std::string folder = path.substr(start, end - start);
        // An empty PATH entry means the current folder; only named folders count.
        if (!folder.empty()) {
            const std::string candidate = folder + "/" + name;
            if (IsExecutableFile(candidate)) return Absolute(candidate);
        }
        start = end + 1;
    }
    return std::string();
}

//------------------------------------------------------------------------------
// Processes
//------------------------------------------------------------------------------
int StartProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::string& folder, bool raisePriority) {
    if (program.empty()) return 0;
    ReapChildren();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    // The child starts with no blocked signals and default signal handling.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    const int failed = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed || pid <= 0) return 0;

    gProcesses.ended.erase(pid);
    gProcesses.running.insert(pid);
    if (raisePriority) RaisePriority(pid);
    return pid;
}

int OpenDocument(const std::string& document, const std::string& folder) {
    // The opener comes from PATH only: a file of that name in the current
    // folder is never run in its place.
    const std::string opener = FindProgram("xdg-open", false);
    if (opener.empty() || document.empty()) return 0;
    return StartProcess(opener, {document}, folder, false);
}

void ReapChildren() {
    for (auto it = gProcesses.running.begin(); it != gProcesses.running.end();) {
        int status = 0;
        const pid_t result = waitpid(*it, &status, WNOHANG);
        // result 0: still running; the pid: it ended; -1 (ECHILD): someone
        // else collected it, so it has ended as well.
        if (result == 0 || (result < 0 && errno == EINTR)) {
            ++it;
        } else {
            gProcesses.ended.insert(*it);
            it = gProcesses.running.erase(it);
        }
    }
}

bool ProcessRunning(int pid) {
    if (pid <= 0) return false;
    ReapChildren();
    if (gProcesses.running.count(pid)) return true;
    if (gProcesses.ended.count(pid)) return false;
    // Not a child of ours: it runs while it exists and has not ended.
    if (kill(pid, 0) != 0 && errno != EPERM) return false;
    return !IsZombie(pid);
}

bool StopProcess(int pid) {
    if (pid <= 0) return false;
    ReapChildren();
    if (gProcesses.ended.count(pid)) return false;
    return kill(pid, SIGTERM) == 0;
}

}  // namespace orvel::platform
