// Orvel platform — starting, watching and stopping other programs (POSIX).
//
// Programs are started directly (posix_spawn), never through a shell:
// parameters are split into arguments here, by these rules:
//   * spaces and tabs separate arguments;
//   * "..." and '...' keep spaces inside an argument and may join text on
//     either side (a"b c"d is one argument, ab cd); "" is an empty argument;
//   * a backslash before a quote gives the quote itself (\" and \' outside
//     single quotes); every other backslash is kept, so "dir\file" passes
//     unchanged.
// Documents are opened the way a Linux desktop opens them, with xdg-open.
//
// Children started here are reaped when they end (every query collects the
// finished ones), so they never linger as zombies, and a process id that
// ended here is never mistaken for a later process that reuses the number.
#pragma once

#include <string>
#include <vector>

namespace orvel::platform {

std::vector<std::string> SplitArguments(const std::string& parameters);

// The file to run for a program name: a name with a '/' is a path (relative
// to the current folder); a bare name is looked for in the current folder
// (when currentFolderFirst) and then along PATH. Empty when no executable
// file is found.
std::string FindProgram(const std::string& name, bool currentFolderFirst);

// Start program (a path FindProgram returned) with arguments (argv[1] on),
// in folder (empty: the current folder). raisePriority asks for a higher
// scheduling priority than normal, as far as the user may raise it. Returns
// the process id, or 0 when the program could not be started.
int StartProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::string& folder, bool raisePriority);

// Open a document (or folder, or address) with the desktop's handler
// (xdg-open). Returns the opener's process id, or 0.
int OpenDocument(const std::string& document, const std::string& folder);

// True while the process runs (a finished child of ours is reaped first).
bool ProcessRunning(int pid);
// Ask the process to end (SIGTERM). False for ids 0 and below, for a child
// of ours that has already ended, and when the signal cannot be sent.
bool StopProcess(int pid);
// Collect every child of ours that has ended.
void ReapChildren();

}  // namespace orvel::platform
