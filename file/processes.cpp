// Orvel files — running other programs and opening documents.
//
// Programs are started directly with their parameters split into arguments
// (never through a shell); documents go to the desktop's handler. A waiting
// ExecuteFile keeps the engine's window alive through the core's message
// routine while it waits.

#include <unistd.h>

#include "file/file_internal.hpp"
#include "platform/system/process.hpp"

#include <orvel/file.hpp>

namespace orvel::file {
namespace {

//------------------------------------------------------------------------------
// Defines
//------------------------------------------------------------------------------
constexpr useconds_t kWaitStep = 10000;   // pause between checks of a waited-for program

//------------------------------------------------------------------------------
// Internal helpers
//------------------------------------------------------------------------------
// The folder a program starts in: none (the engine's current folder) when
// empty, an absolute folder as it is, else the folder below the current one.
std::string StartFolder(const char* folder) {
    const std::string name = Name(folder);
    if (name.empty() || name[0] == '/') return name;
    return platform::CurrentFolder() + "/" + name;
}

// A document name as the handler must see it: a name relative to the
// current folder is made absolute (the handler may start elsewhere).
std::string DocumentName(const std::string& name) {
    if (name.empty() || name[0] == '/' || access(name.c_str(), F_OK) != 0) return name;
    return platform::CurrentFolder() + "/" + name;
}

}  // namespace
}  // namespace orvel::file

namespace orvel {

using namespace file;

void ExecuteFile(StringArg file, StringArg parameters, StringArg folder) {
    ExecuteFile(file, parameters, folder, 0);
}

void ExecuteFile(StringArg file, StringArg parameters, StringArg folder, int wait) {
    gFiles.waitingProcess = 0;   // an earlier wait is forgotten
    const std::string name = Name(file);
    if (name.empty()) {
        core::Warning(kExecuteFailed);
        return;
    }
    const std::string start = StartFolder(folder);
    const std::string program = platform::FindProgram(name, true);
    const int pid = !program.empty()
        ? platform::StartProcess(program, platform::SplitArguments(parameters ? parameters.c_str() : ""), start, false)
        : platform::OpenDocument(DocumentName(name), start);
    if (pid == 0) {
        core::Warning(kExecuteFailed);
        return;
    }
    if (wait != 1) return;
    gFiles.waitingProcess = pid;
    while (platform::ProcessRunning(pid)) {
        CoreData* core = core::GetCoreData();
        if (core && core->processMessages && core->processMessages() == 1) return;   // the program is ending
        usleep(kWaitStep);
    }
    gFiles.waitingProcess = 0;
}

int ExecuteExecutable(StringArg file, StringArg parameters, StringArg folder) {
    return ExecuteExecutable(file, parameters, folder, 0);
}

int ExecuteExecutable(StringArg file, StringArg parameters, StringArg folder, int high) {
    const std::string program = platform::FindProgram(Name(file), true);
    const int pid = program.empty() ? 0
        : platform::StartProcess(program, platform::SplitArguments(parameters ? parameters.c_str() : ""),
                                 StartFolder(folder), high == 1);
    if (pid == 0) core::Warning(kExecuteFailed);
    return pid;
}

void StopExecutable(int processId) {
    if (processId != 0) platform::StopProcess(processId);
}

int ExecutableRunning(int processId) { return platform::ProcessRunning(processId) ? 1 : 0; }

}  // namespace orvel
