// Orvel FTP — the connection, the remote folder, the listing cursor and
// the failure record.
//
// The library keeps one FTP connection for the whole program. Failed
// requests never raise runtime errors: the first failure since the program
// last asked keeps the server's reply, sets the failure flag and passes one
// of the warnings 8301-8305 to the core. A failed folder change, listing or
// download checks the current folder again; when even that fails the
// connection is given up (GetFtpStatus turns 0, the failure stays readable).

#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <thread>

#include "ftp/ftp_internal.hpp"
#include "platform/window/window.hpp"

#include <orvel/ftp.hpp>

namespace orvel::ftp {

//------------------------------------------------------------------------------
// Module state
//------------------------------------------------------------------------------
FtpState gFtp;

//------------------------------------------------------------------------------
// Entry points
//------------------------------------------------------------------------------
namespace {

bool Constructor() { return true; }

// Closes a connection left open and deletes the partial file of an unfinished
// download, so that nothing outlives the engine.
void Destructor() { Disconnect(false, false); }

void SetErrorHandler(ErrorRecord* record) { gFtp.errorRecord = record; }

void PassCoreData(CoreData* record) { gFtp.coreData = record; }

}  // namespace

extern const core::LibraryEntries kEntries = {
    &Constructor, &Destructor, &SetErrorHandler, &PassCoreData, nullptr, nullptr,
};

//------------------------------------------------------------------------------
// Internal routines
//------------------------------------------------------------------------------
namespace {

void TakeEntry(const platform::FtpEntry& e) {
    gFtp.entryName = e.name.substr(0, kEntryNameMax);
    gFtp.entryType = e.folder ? 1 : 0;
    gFtp.entrySize = e.size;
}

void CloseSearch() {
    gFtp.listing.clear();
    gFtp.cursor = 0;
    gFtp.searchOpen = false;
}

}  // namespace

void RecordFailure(const char* text) {
    if (gFtp.failed) return;
    if (text)
        gFtp.failureText = text;
    else if (gFtp.session)
        gFtp.failureText = gFtp.session->LastResponse();
    else
        gFtp.failureText = "Not connected.";
    if (gFtp.failureText.size() > kFailureTextMax) gFtp.failureText.resize(kFailureTextMax);
    gFtp.failed = true;
    gFtp.entryType = -1;
}

void FolderRecovery() {
    if (gFtp.session && gFtp.session->ChangeFolder(".")) return;
    Disconnect(false, true);
}

bool MinimiseWindow() {
    CoreData* cd = gFtp.coreData ? gFtp.coreData : core::GetCoreData();
    if (!gFtp.minimise || !cd || cd->windowMode != 3 || !cd->mainWindow) return false;
    cd->mainWindow->Show(platform::SW_MINIMIZE);
    return true;
}

void RestoreWindow() {
    CoreData* cd = gFtp.coreData ? gFtp.coreData : core::GetCoreData();
    if (cd && cd->mainWindow) cd->mainWindow->Show(platform::SW_SHOWMAXIMIZED);
}

void Disconnect(bool hangUp, bool keepFailure) {
    AbortDownload();
    CloseSearch();
    gFtp.session.reset();   // closes the connection and the internet handle
    if (hangUp && gFtp.dialled) {
        bool minimised = MinimiseWindow();
        platform::InternetHangUp();
        std::this_thread::sleep_for(std::chrono::milliseconds(kHangUpWaitMs));
        if (minimised) RestoreWindow();
        gFtp.dialled = false;
    }
    gFtp.connected = false;
    gFtp.entryType = -1;
    gFtp.entrySize = 0;
    gFtp.entryName.clear();
    gFtp.progress = -1;
    gFtp.progressive = false;
    gFtp.localName.clear();
    gFtp.result.clear();
    if (!keepFailure) {
        gFtp.failed = false;
        gFtp.failureText.clear();
    }
    gFtp.lastChange = Clock::now();
}

void SetStallLimitForTesting(uint32_t ms) { gFtp.stallLimitMs = ms ? ms : kStallLimitMs; }

}  // namespace orvel::ftp

namespace orvel {

using ftp::gFtp;

//------------------------------------------------------------------------------
// Connection
//------------------------------------------------------------------------------
void FtpConnect(const char* server, const char* user, const char* password, int minimise) {
    gFtp.server = server ? server : "";
    gFtp.user = user ? user : "";
    gFtp.minimise = minimise != 0;
    if (gFtp.connected) return;

    bool minimised = false;
    if (!gFtp.session && !platform::InternetConnected()) {
        minimised = ftp::MinimiseWindow();
        platform::InternetDial();
        gFtp.dialled = true;
    }
    if (!gFtp.session) gFtp.session = std::make_unique<platform::FtpConnection>();
    if (gFtp.session->Connect(server, user, password)) {
        gFtp.connected = true;
    } else {
        ftp::RecordFailure();
        gFtp.session.reset();
    }
    if (minimised) ftp::RestoreWindow();
    if (!gFtp.connected) core::Warning(ftp::kWarnConnect);
}

void FtpConnect(const char* server, const char* user, const char* password) {
    FtpConnect(server, user, password, 0);
}

void FtpDisconnect(int hangUp) { ftp::Disconnect(hangUp == 1, false); }

void FtpDisconnect() { FtpDisconnect(0); }

int GetFtpStatus() { return gFtp.connected ? 1 : 0; }

//------------------------------------------------------------------------------
// Remote folder and listing
//------------------------------------------------------------------------------
void FtpSetDir(const char* folder) {
    // No session: RecordFailure says "Not connected."; a missing name is
    // refused by the session as an invalid folder name.
    if (gFtp.session && gFtp.session->ChangeFolder(core::NormalisePath(folder))) return;
    ftp::RecordFailure();
    ftp::FolderRecovery();
    core::Warning(ftp::kWarnFolder);
}

void FtpFindFirst() {
    ftp::CloseSearch();
    std::vector<platform::FtpEntry> entries;
    std::size_t leftOut = 0;
    if (!gFtp.session || !gFtp.session->List(entries, &leftOut)) {
        ftp::RecordFailure();
        ftp::FolderRecovery();
        return;
    }
    // Names that arrived cut are never handed out under the wrong name.
    if (leftOut > 0) ftp::RecordFailure("A listed name held a line break and cannot be used; its entry was left out.");
    if (entries.empty()) {
        // An empty folder is not a failure: the cursor simply has no entry.
        gFtp.entryType = -1;
        gFtp.entryName.clear();
        gFtp.entrySize = 0;
        return;
    }
    gFtp.listing = std::move(entries);
    gFtp.cursor = 0;
    gFtp.searchOpen = true;
    ftp::TakeEntry(gFtp.listing[0]);
}

void FtpFindNext() {
    if (gFtp.searchOpen && gFtp.cursor + 1 < gFtp.listing.size()) {
        ++gFtp.cursor;
        ftp::TakeEntry(gFtp.listing[gFtp.cursor]);
        return;
    }
    // The end of the listing.
    ftp::CloseSearch();
    gFtp.entryType = -1;
    ftp::FolderRecovery();
}

std::string GetFtpFileName() {
    gFtp.result = gFtp.entryName;
    return gFtp.result;
}

int GetFtpFileType() { return gFtp.entryType; }

// Sizes beyond the largest int read as that largest int (a file of 2 GB or
// more); GetFtpFileSize64 gives them exactly.
int GetFtpFileSize() { return static_cast<int>(std::min<uint64_t>(gFtp.entrySize, INT_MAX)); }

int64_t GetFtpFileSize64() { return static_cast<int64_t>(std::min<uint64_t>(gFtp.entrySize, INT64_MAX)); }

std::string GetFtpDir() { return gFtp.result; }

//------------------------------------------------------------------------------
// Failures
//------------------------------------------------------------------------------
int GetFtpFailure() {
    int was = gFtp.failed ? 1 : 0;
    gFtp.failed = false;
    return was;
}

std::string GetFtpFailureText() {
    gFtp.result = gFtp.failureText;
    return gFtp.result;
}

}  // namespace orvel
