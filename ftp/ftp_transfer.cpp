// Orvel FTP — uploads, deletes and downloads.
//
// A whole download blocks until the file is there. A step-by-step download
// moves at most three 1024-byte reads per FtpProceed, so a program can run
// one step per frame and show GetFtpProgress; it finishes on the first step
// that finds the file complete, and it is aborted (partial file deleted,
// failure recorded) when the transfer fails or the local file has not grown
// for longer than the stall limit.

#include <strings.h>

#include <cstdio>

#include "ftp/ftp_internal.hpp"

#include <orvel/ftp.hpp>

namespace orvel::ftp {

//------------------------------------------------------------------------------
// Internal routines
//------------------------------------------------------------------------------
void AbortDownload() {
    if (gFtp.localFile) {
        std::fclose(gFtp.localFile);
        gFtp.localFile = nullptr;
        if (!gFtp.localName.empty()) std::remove(gFtp.localName.c_str());
    }
    gFtp.localName.clear();
    if (gFtp.session) gFtp.session->CloseDownload();
    gFtp.progressive = false;
    gFtp.progress = -1;
}

namespace {

// A step-by-step download failed: record it, drop the partial file and
// check the folder again.
void FailDownload(const char* text) {
    RecordFailure(text);
    AbortDownload();
    core::Warning(kWarnDownload);
    FolderRecovery();
}

void FinishDownload() {
    if (gFtp.session) gFtp.session->CloseDownload();
    if (gFtp.localFile) std::fclose(gFtp.localFile);
    gFtp.localFile = nullptr;
    gFtp.localName.clear();   // finished: FtpTerminate must not delete it
    gFtp.progressive = false;
    gFtp.progress = -1;
}

}  // namespace

}  // namespace orvel::ftp

namespace orvel {

using ftp::gFtp;

//------------------------------------------------------------------------------
// Upload and delete
//------------------------------------------------------------------------------
void FtpPutFile(const char* localFile) {
    if (!localFile) {
        ftp::RecordFailure("No file name.");
        core::Warning(ftp::kWarnUpload);
        return;
    }
    // The local file is looked up in the media folder first; the remote name
    // is the name the program gave.
    std::string local = core::MediaPath(localFile);
    core::MediaDecode(local.c_str());
    bool ok = gFtp.session && gFtp.session->Upload(local, core::NormalisePath(localFile));
    core::MediaEncode(local.c_str());
    if (!ok) {
        ftp::RecordFailure();
        core::Warning(ftp::kWarnUpload);
    }
}

void FtpDeleteFile(const char* remoteFile) {
    if (gFtp.session && gFtp.session->Delete(core::NormalisePath(remoteFile))) return;
    ftp::RecordFailure();
    core::Warning(ftp::kWarnDelete);
}

//------------------------------------------------------------------------------
// Downloads
//------------------------------------------------------------------------------
void FtpGetFile(const char* remoteFile, const char* localFile) {
    std::string local = core::NormalisePath(localFile);
    if (gFtp.session && !local.empty() &&
        gFtp.session->Download(core::NormalisePath(remoteFile), local))
        return;
    ftp::RecordFailure(gFtp.session && local.empty() ? "No local file name." : nullptr);
    core::Warning(ftp::kWarnDownload);
}

void FtpGetFile(const char* remoteFile, const char* localFile, int size) {
    // A new download replaces one that is still running.
    if (gFtp.progressive) ftp::AbortDownload();
    std::string remote = core::NormalisePath(remoteFile);
    std::string local = core::NormalisePath(localFile);
    if (!gFtp.session) {
        ftp::FailDownload(nullptr);
        return;
    }

    // The size comes from the listing when the file is in it.
    uint64_t total = size > 0 ? static_cast<uint64_t>(size) : 0;
    std::vector<platform::FtpEntry> entries;
    if (gFtp.session->List(entries)) {
        for (const platform::FtpEntry& e : entries) {
            if (strcasecmp(e.name.c_str(), remote.c_str()) == 0) {
                total = e.size;
                break;
            }
        }
    }
    ftp::FolderRecovery();
    if (!gFtp.session) return;   // the connection was lost

    if (!gFtp.session->OpenDownload(remote)) {
        ftp::FailDownload(nullptr);
        return;
    }
    FILE* f = local.empty() ? nullptr : std::fopen(local.c_str(), "wb");
    if (!f) {
        gFtp.session->CloseDownload();
        ftp::RecordFailure("The local file cannot be created.");
        core::Warning(ftp::kWarnDownload);
        return;
    }
    gFtp.localFile = f;
    gFtp.localName = local;
    gFtp.progressive = true;
    gFtp.progress = 0;
    gFtp.expectedTotal = total;
    gFtp.received = 0;
    gFtp.written = 0;
    gFtp.lastWritten = 0;
    gFtp.lastChange = ftp::Clock::now();
}

void FtpProceed() {
    if (!gFtp.progressive || !gFtp.session || !gFtp.localFile) return;

    char chunk[ftp::kReadChunk];
    uint64_t arrived = 0;
    platform::FtpRead state = platform::FtpRead::kPending;
    for (int i = 0; i < ftp::kReadsPerStep; ++i) {
        std::size_t got = 0;
        state = gFtp.session->ReadDownload(chunk, sizeof(chunk), got, ftp::kReadWaitMs);
        if (got > 0) {
            if (std::fwrite(chunk, 1, got, gFtp.localFile) != got) {
                ftp::FailDownload("The local file cannot be written.");
                return;
            }
            gFtp.written += got;
            gFtp.received += got;
            arrived += got;
        }
        if (state != platform::FtpRead::kData || got < sizeof(chunk)) break;
    }
    if (state == platform::FtpRead::kError) {
        ftp::FailDownload(nullptr);
        return;
    }

    if (arrived > 0) {
        gFtp.progress = gFtp.expectedTotal > 0
                            ? static_cast<int>(gFtp.received * 100 / gFtp.expectedTotal)
                            : 1;
    } else if (state == platform::FtpRead::kEnd) {
        ftp::FinishDownload();
        return;
    }

    // Stall detection: the local file has to grow now and then.
    auto now = ftp::Clock::now();
    if (gFtp.written != gFtp.lastWritten) {
        gFtp.lastWritten = gFtp.written;
        gFtp.lastChange = now;
    } else if (now - gFtp.lastChange > std::chrono::milliseconds(gFtp.stallLimitMs)) {
        ftp::FailDownload("The download stalled: no data came in for too long.");
    }
}

void FtpTerminate() { ftp::AbortDownload(); }

int GetFtpProgress() { return gFtp.progress; }

}  // namespace orvel
