// Orvel files — the current folder, listings, checklists, the search cursor,
// folders, and the questions about names (exists, size, program, system).

#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file/file_internal.hpp"

#include <orvel/file.hpp>

namespace orvel::file {
namespace {

//------------------------------------------------------------------------------
// Internal helpers
//------------------------------------------------------------------------------
std::vector<platform::FolderEntry> CurrentListing() {
    std::vector<platform::FolderEntry> entries;
    // The success result of ListFolder is not checked, so a failed listing goes unreported here.
    platform::ListFolder(".", entries);
    return entries;
}

const platform::FolderEntry* SearchEntry() {
    const SearchCursor& s = gFiles.search;
    if (!s.open || s.entries.empty()) return nullptr;
    // Null when no search is open or the list is empty; an index past the end is clamped to the
    // last entry.
    return &s.entries[s.index < s.entries.size() ? s.index : s.entries.size() - 1];
}

}  // namespace
}  // namespace orvel::file

namespace orvel {

using namespace file;

//------------------------------------------------------------------------------
// The current folder and its listings
//------------------------------------------------------------------------------
void SetDir(StringArg folder) {
    // A null name or failed change is runtime error 8003 rather than a warning.
    if (!folder || !platform::ChangeFolder(Name(folder))) core::SetError(kSetDirFailed);
}

std::string GetDir() { return platform::CurrentFolder(); }

void Dir() {
    PrintLine(platform::CurrentFolder() + ":");
    // One line per entry after the folder name and a colon; folders are prefixed with <dir>.
    for (const platform::FolderEntry& e : CurrentListing()) PrintLine(e.folder ? "<dir>" + e.name : e.name);
}

void DriveList() {
    for (const std::string& root : platform::FileSystemRoots()) PrintLine(root);
}

void PerformChecklistForFiles() {
    core::ChecklistClear();
    // Each entry's value is 1 for a folder and 0 otherwise; the flags then mark entries, values
    // and strings as filled.
    for (const platform::FolderEntry& e : CurrentListing()) core::ChecklistAdd(e.name.c_str(), e.folder ? 1 : 0);
    CoreData* cd = core::GetCoreData();
    cd->checklistHasEntries = 1;
    cd->checklistHasValues = 1;
    cd->checklistHasStrings = 1;
}

void PerformChecklistForDrives() {
    core::ChecklistClear();
    for (const std::string& root : platform::FileSystemRoots()) core::ChecklistAdd(root.c_str());
    CoreData* cd = core::GetCoreData();
    cd->checklistHasEntries = 1;
    // Roots carry no values, so only entries and strings are marked.
    cd->checklistHasValues = 0;
    cd->checklistHasStrings = 1;
}

//------------------------------------------------------------------------------
// The search cursor
//------------------------------------------------------------------------------
void FindFirst() {
    SearchCursor& s = gFiles.search;
    // The cursor is reset before listing, so a failed FindFirst also ends any earlier search; the
    // listing is a snapshot, blind to later changes in the folder.
    s = SearchCursor{};
    // An empty folder is treated like a failed listing: warning 8001 and a closed cursor.
    if (!platform::ListFolder(".", s.entries) || s.entries.empty()) {
        s = SearchCursor{};
        core::Warning(kFindNothing);
        return;
    }
    s.open = true;
}

void FindNext() {
    SearchCursor& s = gFiles.search;
    if (!s.open) return;
    if (s.status == -1) {
        core::SetError(kFindEnded);
        return;
    }
    // With 3 entries, the first two calls move to entries 2 and 3, the third only marks the end,
    // and a fourth raises 8002.
    if (s.index + 1 < s.entries.size()) {
        ++s.index;
    } else {
        s.status = -1;   // the record keeps the last entry
    }
}

std::string GetFileName() {
    const platform::FolderEntry* e = SearchEntry();
    return e ? e->name : std::string();
}

int GetFileType() {
    const platform::FolderEntry* e = SearchEntry();
    // After the end the type is -1, though the name and dates still describe the last entry.
    if (!e || gFiles.search.status == -1) return -1;
    return e->folder ? 1 : 0;
}

std::string GetFileDate() {
    const platform::FolderEntry* e = SearchEntry();
    return e ? platform::TimeText(e->writeTime) : std::string();
}

std::string GetFileCreation() {
    const platform::FolderEntry* e = SearchEntry();
    return e ? platform::TimeText(e->creationTime) : std::string();
}

//------------------------------------------------------------------------------
// Folders
//------------------------------------------------------------------------------
void MakeDirectory(StringArg folder) {
    // mkdir makes one level only, so a missing parent fails with 8101; 0777 is narrowed by the
    // process umask.
    if (!folder || mkdir(Name(folder).c_str(), 0777) != 0) core::Warning(kMakeFolderFailed);
}

void DeleteDirectory(StringArg folder) {
    const std::string path = Name(folder);
    struct stat st;
    // Only a real folder: a link is not followed into what it points at.
    if (path.empty() || lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        core::Warning(kDeleteFolderFailed);
        return;
    }
    std::error_code error;
    // Removes the folder and everything under it; a failure partway may leave some contents
    // already gone, and is reported as 117.
    std::filesystem::remove_all(path, error);
    if (error) core::Warning(kDeleteRefused);
}

//------------------------------------------------------------------------------
// Questions about names
//------------------------------------------------------------------------------
int FileExist(StringArg name) { return ReadableFile(MediaName(name)) ? 1 : 0; }

int64_t FileSize(StringArg name) {
    const std::string path = MediaName(name);
    // Gives 0 both for a missing or unreadable name and for an empty file.
    if (!ReadableFile(path)) return 0;
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

int PathExist(StringArg name) {
    const std::string path = MediaName(name);
    struct stat st;
    // stat follows links and accepts folders, so unlike FileExist this answers 1 for a folder.
    return !path.empty() && stat(path.c_str(), &st) == 0 ? 1 : 0;
}

std::string AppName() { return platform::ProgramPath(); }

std::string WindowsDir() { return platform::SystemFolder(); }

}  // namespace orvel
