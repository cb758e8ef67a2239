// Orvel FTP — state shared by the library's files.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/core.hpp"
#include "platform/inet/inet.hpp"

namespace orvel::ftp {

//------------------------------------------------------------------------------
// Defines
//------------------------------------------------------------------------------
// A step-by-step download whose local file has not grown for longer than
// this is aborted.
constexpr uint32_t kStallLimitMs = 10000;
// A step-by-step download hands over at most this many bytes per read, and
// reads at most kReadsPerStep times per FtpProceed.
constexpr std::size_t kReadChunk = 1024;
constexpr int kReadsPerStep = 3;
// How long one read may wait for its chunk to come in.
constexpr int kReadWaitMs = 10;
// Hanging up a dial-up connection waits this long.
constexpr int kHangUpWaitMs = 3000;
// Failure texts and entry names keep at most this many characters.
constexpr std::size_t kFailureTextMax = 255;
constexpr std::size_t kEntryNameMax = 259;

// Warnings passed to the core's warning routine.
constexpr uint32_t kWarnConnect = 8301;
constexpr uint32_t kWarnFolder = 8302;
constexpr uint32_t kWarnUpload = 8303;
constexpr uint32_t kWarnDelete = 8304;
constexpr uint32_t kWarnDownload = 8305;

using Clock = std::chrono::steady_clock;

//------------------------------------------------------------------------------
// Module state
//------------------------------------------------------------------------------
struct FtpState {
    CoreData* coreData = nullptr;       // from PassCoreData (main window, window mode)
    ErrorRecord* errorRecord = nullptr; // from SetErrorHandler; FTP raises no runtime errors

    // Connection.
    std::unique_ptr<platform::FtpConnection> session;  // the internet handle and connection;
                                        // present exactly while connected
    bool connected = false;             // logged in
    bool dialled = false;               // this library started a dial-up connection
    bool minimise = false;              // given to FtpConnect: minimise in window mode 3
    std::string server;                 // server and user of the last FtpConnect
    std::string user;                   // (the password stays inside the session only)

    // Listing cursor.
    std::vector<platform::FtpEntry> listing;  // entries of the open search
    std::size_t cursor = 0;             // index of the current entry in listing
    bool searchOpen = false;            // FtpFindFirst succeeded and FtpFindNext has not run out
    std::string entryName;              // name at the cursor (at most kEntryNameMax)
    int entryType = -1;                 // -1 none, 0 file, 1 folder
    uint64_t entrySize = 0;             // bytes, as the listing gave them

    // Step-by-step download.
    bool progressive = false;           // a step-by-step download runs (remote side open)
    FILE* localFile = nullptr;          // the local file being written
    std::string localName;              // its name; cleared once the download has finished
    uint64_t written = 0;               // bytes written to the local file
    uint64_t expectedTotal = 0;         // bytes expected (from the listing, else the caller)
    uint64_t received = 0;              // bytes received
    int progress = -1;                  // -1 when no download runs, else percent
    uint64_t lastWritten = 0;           // written count when it last changed
    Clock::time_point lastChange{};     // when the written count last changed
    uint32_t stallLimitMs = kStallLimitMs;  // shortened by tests only

    // Failures and string results.
    bool failed = false;                // set by a failure, cleared by GetFtpFailure
    std::string failureText;            // the reply to the failed request
    std::string result;                 // text of the last string command (GetFtpDir returns it)
};

extern FtpState gFtp;

//------------------------------------------------------------------------------
// Internal routines
//------------------------------------------------------------------------------
// Record a failure unless one is already recorded: the session's last reply,
// or `text` when given (local failures, or no session).
void RecordFailure(const char* text = nullptr);
// After a failed folder change, listing or download: check the current folder
// again and, when even that fails, disconnect (keeping the failure record).
void FolderRecovery();
// Close everything and reset the state; keepFailure keeps the failure flag
// and text (for a disconnect caused by a failure).
void Disconnect(bool hangUp, bool keepFailure);
// Abort the step-by-step download and delete its partial local file.
void AbortDownload();
// Minimise the main window for a dial-up step (window mode 3 and the minimise
// flag); true when it was minimised. RestoreWindow shows it maximised again.
bool MinimiseWindow();
void RestoreWindow();

// Test hook: shorten the stall limit (0 restores kStallLimitMs).
void SetStallLimitForTesting(uint32_t ms);

}  // namespace orvel::ftp
