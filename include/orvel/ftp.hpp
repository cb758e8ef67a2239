// Orvel — FTP commands.
//
// One FTP connection at a time: connect, change the remote folder, walk its
// listing with a cursor, upload, delete and download files (in one call, or
// step by step with a progress percentage so that the program's frames keep
// running). Failures never raise runtime errors: they set a failure flag and
// keep the server's reply, which programs read with GetFtpFailure and
// GetFtpFailureText.
#pragma once

#include <cstdint>
#include <string>

namespace orvel {

//------------------------------------------------------------------------------
// Connection
//------------------------------------------------------------------------------
// Connect to a server ("host" or "host:port"; port 21 by default) in passive
// mode. Does nothing while a connection is open. minimise 1: in window mode 3
// the window is minimised while a dial-up connection is made.
void FtpConnect(const char* server, const char* user, const char* password);
void FtpConnect(const char* server, const char* user, const char* password, int minimise);
// Close the connection and forget all FTP state. hangUp 1 also ends a
// dial-up connection that FtpConnect made.
void FtpDisconnect();
void FtpDisconnect(int hangUp);
// 1 while connected.
int GetFtpStatus();

//------------------------------------------------------------------------------
// Remote folder and listing
//------------------------------------------------------------------------------
void FtpSetDir(const char* folder);
// Move the listing cursor to the first / next entry of the current folder.
void FtpFindFirst();
void FtpFindNext();
// The entry at the cursor: its name, type (-1 no entry, 0 file, 1 folder)
// and size in bytes (GetFtpFileSize stops at the largest int, 2,147,483,647;
// GetFtpFileSize64 gives the exact size of any file).
std::string GetFtpFileName();
int GetFtpFileType();
int GetFtpFileSize();
int64_t GetFtpFileSize64();
// The text of the previous string command (the name or the failure text).
std::string GetFtpDir();

//------------------------------------------------------------------------------
// Transfers
//------------------------------------------------------------------------------
// Upload a local file (looked up in the media folder first) under its name.
void FtpPutFile(const char* localFile);
void FtpDeleteFile(const char* remoteFile);
// Download a whole file.
void FtpGetFile(const char* remoteFile, const char* localFile);
// Start a step-by-step download; size is used for the percentage when the
// file is not in the current folder's listing.
void FtpGetFile(const char* remoteFile, const char* localFile, int size);
// Transfer the next part (at most 3072 bytes) of a step-by-step download.
void FtpProceed();
// Abort the step-by-step download and delete the partial local file.
void FtpTerminate();
// -1 when no step-by-step download runs, else the percentage received.
int GetFtpProgress();

//------------------------------------------------------------------------------
// Failures
//------------------------------------------------------------------------------
// 1 once after a failure (reading clears it), else 0.
int GetFtpFailure();
// The server's reply to the failed request (at most 255 characters).
std::string GetFtpFailureText();

}  // namespace orvel
