// Orvel platform — the FTP part of the internet service.
//
// One FtpConnection is one FTP session: a server, a login and a current
// remote folder. It is built on libcurl and keeps exactly one control
// connection (passive mode; port 21 unless the server name carries one).
// Every call but the step-by-step download blocks until the server has
// answered; the step-by-step download hands its data over in reads of a
// caller-chosen size and never waits longer than the caller allows.
//
// Reply texts: LastResponse() is the server's last reply of the latest call
// (all lines of a multi-line reply), or the client's own error text when the
// call failed without an error reply. The password is never logged, never
// put into a URL and never appears in these texts.
//
// Dial-up connections have no meaning on Linux: the machine always counts as
// connected to the internet, and dialling and hanging up do nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvel::platform {

//------------------------------------------------------------------------------
// Dial-up (no meaning on Linux)
//------------------------------------------------------------------------------
// Always true: the machine counts as connected.
bool InternetConnected();
// Do nothing; Dial reports success.
bool InternetDial();
void InternetHangUp();

//------------------------------------------------------------------------------
// FTP session
//------------------------------------------------------------------------------
// One entry of a folder listing.
struct FtpEntry {
    std::string name;
    bool folder = false;
    uint64_t size = 0;      // bytes; 0 for folders and when the server gives none
};

// What a read of a step-by-step download found.
enum class FtpRead {
    kData,      // bytes were handed over
    kPending,   // nothing yet; the transfer goes on
    kEnd,       // the whole file has been handed over
    kError,     // the transfer failed (LastResponse() says why)
};

class FtpConnection {
public:
    FtpConnection();
    ~FtpConnection();
    FtpConnection(const FtpConnection&) = delete;
    FtpConnection& operator=(const FtpConnection&) = delete;

    // Log in. server is "host", "host:port", "[v6 address]" or
    // "[v6 address]:port". The current folder becomes the login folder.
    bool Connect(const char* server, const char* user, const char* password);
    // Log out and forget the server and the login.
    void Close();
    bool Connected() const;

    // Change the current remote folder: relative to it, or absolute with a
    // leading "/"; "." and ".." work. The folder is checked on the server
    // and stays unchanged when the server refuses it.
    bool ChangeFolder(const std::string& folder);
    // The entries of the current folder, without "." and "..".
    // leftOut, when given, counts the entries left out because their names
    // arrived cut (see inet.cpp).
    bool List(std::vector<FtpEntry>& entries, std::size_t* leftOut = nullptr);
    // Store a local file under the remote name (relative to the current folder).
    bool Upload(const std::string& localPath, const std::string& remoteName);
    bool Delete(const std::string& remoteName);
    // Fetch a whole file. The local file is replaced only once the download
    // has succeeded; a failed download leaves it as it was.
    bool Download(const std::string& remoteName, const std::string& localPath);

    // Step-by-step download: open blocks until the server has accepted the
    // request and the transfer has started (or refused it).
    bool OpenDownload(const std::string& remoteName);
    // Hand over at most `size` bytes. Waits at most waitMs for `size` bytes
    // to come in; returns kData with fewer when the wait ran out or the file
    // ended. got is 0 unless the result is kData.
    FtpRead ReadDownload(char* buffer, std::size_t size, std::size_t& got, int waitMs);
    // End the download (aborting it when it has not finished).
    void CloseDownload();
    bool DownloadOpen() const;

    // Text of the last reply (see the banner).
    const std::string& LastResponse() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

//------------------------------------------------------------------------------
// Replies
//------------------------------------------------------------------------------
// Assembles the server's reply lines (as they arrive, one or several per
// piece, each ending with CRLF) into replies; a multi-line reply ("123-"
// ... "123 ") becomes one text with its lines joined by CRLF.
struct FtpReplyReader {
    std::string lines;          // reply being received
    std::string code;           // code of an open multi-line reply ("" when none)
    std::string last;           // last complete reply
    bool thisCall = false;      // a reply came in during the current request
    bool preliminary = false;   // a 1xx reply came in during the current request

    void Feed(std::string_view data);
};

//------------------------------------------------------------------------------
// Listing parsers (one line, without its line end)
//------------------------------------------------------------------------------
// A machine listing line ("type=file;size=12; name"). False for lines that
// are not entries, "." and "..", and damaged lines.
bool ParseMachineListingLine(std::string_view line, FtpEntry& out);
// A Unix-style long listing line ("-rw-r--r-- 1 u g 12 Jan 01 10:00 name")
// or a DOS-style one ("01-01-24 10:00AM <DIR> name"). False for "total" lines,
// "." and "..", and damaged lines.
bool ParseListLine(std::string_view line, FtpEntry& out);

// What a listing line is: an entry (in out), a line of the listing that
// names none ("total", ".", "..", the folder itself), or no listing line at
// all (empty, or text of no listing's shape).
enum class ListingLine { kEntry, kOther, kForeign };
ListingLine ReadListingLine(std::string_view line, bool machine, FtpEntry& out);

}  // namespace orvel::platform
