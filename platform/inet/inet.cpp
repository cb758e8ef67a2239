// Orvel platform — FTP sessions on libcurl.
//
// One multi handle and one easy handle per session: every request runs
// through the multi handle, so the control connection stays in its cache
// and is reused from one request to the next (libcurl logs in again by
// itself if the server dropped it). Blocking requests drive the multi handle
// until they finish; the step-by-step download drives it only inside
// ReadDownload, for as long as the caller allows.
//
// The current remote folder is kept here as a path and sent with every
// request (libcurl changes folder along the URL's path, starting from the
// login folder). Names become URL path segments with every special
// character escaped, and names holding control characters are refused, so a
// name can never add a command of its own to the conversation.
//
// Reply texts come from libcurl's debug hook, which sees each reply line the
// server sends; commands we send (among them the password) are never kept.

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/inet/inet.hpp"
#include "platform/system/regular_file.hpp"

namespace orvel::platform {

//------------------------------------------------------------------------------
// Defines
//------------------------------------------------------------------------------
namespace {

constexpr long kConnectTimeoutMs = 20000;       // TCP connect
constexpr long kResponseTimeoutS = 20;          // waiting for any reply
constexpr long kLowSpeedTimeS = 60;             // blocking transfers: abort after this long without data
constexpr std::size_t kStreamCap = 64 * 1024;   // step-by-step download: bytes held before pausing
constexpr std::size_t kMaxListing = 16u << 20;  // a listing larger than this is refused
constexpr int kPollMs = 250;                    // poll slice while a blocking request runs
constexpr int kAcceptWaitMs = 2000;             // OpenDownload: wait for the first data after the server accepted

using Clock = std::chrono::steady_clock;

// A remote path: absolute (from "/") or relative to the login folder.
struct RemotePath {
    bool absolute = false;
    std::vector<std::string> parts;
};

}  // namespace

//------------------------------------------------------------------------------
// Session state
//------------------------------------------------------------------------------
struct FtpConnection::Impl {
    CURLM* multi = nullptr;             // keeps the control connection between requests
    CURL* easy = nullptr;               // the one request handle, reset per request
    std::string baseUrl;                // "ftp://host:port/"
    std::string user;                   // empty: anonymous
    std::string password;               // wiped on Close
    bool connected = false;             // logged in at least once and not closed
    RemotePath folder;                  // current remote folder
    bool useList = false;               // the server refused machine listings

    // Replies.
    FtpReplyReader reply;               // the server's replies, line by line
    char errorBuffer[CURL_ERROR_SIZE];  // libcurl's text for a failed request
    std::string lastResponse;           // text handed out by LastResponse()

    // Sinks of the current request.
    std::string* text = nullptr;        // listing text
    FILE* file = nullptr;               // whole download / upload source
    bool writeFailed = false;           // a local write failed

    // Step-by-step download.
    bool streamOpen = false;            // the request is in the multi handle
    bool streamDone = false;            // libcurl has finished it
    CURLcode streamResult = CURLE_OK;   // how it finished
    std::string streamBuffer;           // received, not yet handed over (from streamOffset)
    std::size_t streamOffset = 0;
    bool paused = false;                // the write hook paused the transfer (buffer full)

    ~Impl() { Shutdown(); }

    void Shutdown();
    bool EnsureHandles();
    void Prepare(const std::string& url);
    void BeginCall();
    bool FinishCall(CURLcode rc);
    CURLcode Perform();
    bool TakeDone(CURLcode& rc);
    void PumpStream(int waitMs);
    void Scrub(std::string& text) const;
    std::string FolderUrl(const RemotePath& path) const;
    std::string FileUrl(const RemotePath& path) const;
    bool NotReady();
    // A remote file for a request: none (and the reason in lastResponse)
    // when the session is not ready or the name does not make a file path.
    std::optional<RemotePath> FilePath(const std::string& name);
    // Received data of the prepared request goes to `sink` (with this session).
    void ReceiveWith(curl_write_callback sink);
    // A blocking transfer gives up after kLowSpeedTimeS without data.
    void StopWhenStalled();
};

//------------------------------------------------------------------------------
// Internal helpers
//------------------------------------------------------------------------------
namespace {

bool GlobalInit() {
    static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ok;
}

bool HasControlCharacters(std::string_view s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

// "host", "host:port", "[v6]", "[v6]:port", or a bare v6 address. Only
// host-name characters are accepted, so the name cannot reach into the
// rest of the URL.
bool ParseServer(std::string_view s, std::string& host, long& port) {
    auto hostChar = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
    };
    auto v6Char = [](char c) {
        return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
    };
    auto parsePort = [&](std::string_view p) {
        if (p.empty() || p.size() > 5) return false;
        long v = 0;
        for (char c : p) {
            if (c < '0' || c > '9') return false;
            v = v * 10 + (c - '0');
        }
        if (v < 1 || v > 65535) return false;
        port = v;
        return true;
    };
    port = 21;
    if (s.empty()) return false;
    if (s[0] == '[') {
        auto close = s.find(']');
        if (close == std::string_view::npos || close == 1) return false;
        std::string_view inner = s.substr(1, close - 1);
        for (char c : inner)
            if (!v6Char(c)) return false;
        std::string_view rest = s.substr(close + 1);
        if (!rest.empty() && (rest[0] != ':' || !parsePort(rest.substr(1)))) return false;
        host = "[" + std::string(inner) + "]";
        return true;
    }
    std::size_t colons = 0;
    for (char c : s) colons += c == ':';
    if (colons >= 2) {
        for (char c : s)
            if (!v6Char(c)) return false;
        host = "[" + std::string(s) + "]";
        return true;
    }
    std::string_view name = s;
    if (colons == 1) {
        auto colon = s.find(':');
        name = s.substr(0, colon);
        if (!parsePort(s.substr(colon + 1))) return false;
    }
    if (name.empty()) return false;
    for (char c : name)
        if (!hostChar(c)) return false;
    host = std::string(name);
    return true;
}

// Apply a folder or file name (with "/" separators) to a path.
std::optional<RemotePath> Resolve(const RemotePath& from, std::string_view name) {
    if (name.empty() || HasControlCharacters(name)) return std::nullopt;
    RemotePath path = from;
    if (name[0] == '/') {
        path.absolute = true;
        path.parts.clear();
    }
    while (!name.empty()) {
        auto slash = name.find('/');
        std::string_view part = name.substr(0, slash);
        name = slash == std::string_view::npos ? std::string_view() : name.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!path.parts.empty() && path.parts.back() != "..")
                path.parts.pop_back();
            else if (!path.absolute)
                path.parts.emplace_back("..");
            continue;
        }
        path.parts.emplace_back(part);
    }
    return path;
}

std::string Escape(CURL* easy, const std::string& part) {
    char* e = curl_easy_escape(easy, part.c_str(), static_cast<int>(part.size()));
    std::string out = e ? e : "";
    curl_free(e);
    return out;
}

size_t WriteText(char* data, size_t size, size_t count, void* user) {
    auto* impl = static_cast<FtpConnection::Impl*>(user);
    std::size_t n = size * count;
    if (!impl->text || impl->text->size() + n > kMaxListing) return 0;
    impl->text->append(data, n);
    return n;
}

size_t WriteFile(char* data, size_t size, size_t count, void* user) {
    auto* impl = static_cast<FtpConnection::Impl*>(user);
    std::size_t n = size * count;
    if (!impl->file || std::fwrite(data, 1, n, impl->file) != n) {
        impl->writeFailed = true;
        return 0;
    }
    return n;
}

size_t ReadFile(char* data, size_t size, size_t count, void* user) {
    auto* impl = static_cast<FtpConnection::Impl*>(user);
    std::size_t n = std::fread(data, 1, size * count, impl->file);
    if (n == 0 && std::ferror(impl->file)) return CURL_READFUNC_ABORT;
    return n;
}

size_t WriteStream(char* data, size_t size, size_t count, void* user) {
    auto* impl = static_cast<FtpConnection::Impl*>(user);
    std::size_t n = size * count;
    if (impl->streamBuffer.size() - impl->streamOffset >= kStreamCap) {
        impl->paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    impl->streamBuffer.append(data, n);
    return n;
}

int Debug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    // Only the server's replies are looked at; what we send is never kept.
    if (type == CURLINFO_HEADER_IN)
        static_cast<FtpConnection::Impl*>(user)->reply.Feed(std::string_view(data, size));
    return 0;
}

}  // namespace

//------------------------------------------------------------------------------
// Session internals
//------------------------------------------------------------------------------
void FtpConnection::Impl::Shutdown() {
    if (streamOpen && multi && easy) curl_multi_remove_handle(multi, easy);
    streamOpen = false;
    streamBuffer.clear();
    streamOffset = 0;
    if (multi) curl_multi_cleanup(multi);   // logs out of a cached connection
    if (easy) curl_easy_cleanup(easy);
    multi = nullptr;
    easy = nullptr;
    std::fill(password.begin(), password.end(), '\0');
    password.clear();
    user.clear();
    baseUrl.clear();
    connected = false;
    folder = RemotePath{};
    useList = false;
}

bool FtpConnection::Impl::EnsureHandles() {
    if (!GlobalInit()) return false;
    if (!multi) multi = curl_multi_init();
    if (!easy) easy = curl_easy_init();
    if (multi) curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, 1L);
    return multi && easy;
}

void FtpConnection::Impl::Prepare(const std::string& url) {
    curl_easy_reset(easy);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
#if LIBCURL_VERSION_NUM >= 0x075500
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "ftp");
#else
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS, CURLPROTO_FTP);
#endif
    if (!user.empty()) {
        curl_easy_setopt(easy, CURLOPT_USERNAME, user.c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, password.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, kResponseTimeoutS);
    curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(easy, CURLOPT_FTP_SKIP_PASV_IP, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);   // feeds the debug hook only
    curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, Debug);
    curl_easy_setopt(easy, CURLOPT_DEBUGDATA, this);
}

void FtpConnection::Impl::BeginCall() {
    reply.lines.clear();
    reply.code.clear();
    reply.thisCall = false;
    reply.preliminary = false;
    errorBuffer[0] = 0;
    writeFailed = false;
}

bool FtpConnection::Impl::FinishCall(CURLcode rc) {
    if (rc == CURLE_OK) {
        if (reply.thisCall) lastResponse = reply.last;
    } else if (reply.thisCall && !reply.last.empty() && (reply.last[0] == '4' || reply.last[0] == '5')) {
        lastResponse = reply.last;
    } else {
        lastResponse = errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc);
    }
    Scrub(lastResponse);
    return rc == CURLE_OK;
}

bool FtpConnection::Impl::TakeDone(CURLcode& rc) {
    int left = 0;
    bool done = false;
    while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
        if (m->msg == CURLMSG_DONE && m->easy_handle == easy) {
            rc = m->data.result;
            done = true;
        }
    }
    return done;
}

CURLcode FtpConnection::Impl::Perform() {
    BeginCall();
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) return CURLE_FAILED_INIT;
    CURLcode rc = CURLE_OK;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            rc = CURLE_FAILED_INIT;
            break;
        }
        if (TakeDone(rc)) break;
        curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr);
    }
    curl_multi_remove_handle(multi, easy);
    return rc;
}

void FtpConnection::Impl::PumpStream(int waitMs) {
    if (streamDone) return;
    if (paused && streamBuffer.size() - streamOffset < kStreamCap) {
        paused = false;
        curl_easy_pause(easy, CURLPAUSE_CONT);
    }
    int running = 0;
    curl_multi_perform(multi, &running);
    CURLcode rc = CURLE_OK;
    if (TakeDone(rc)) {
        streamDone = true;
        streamResult = rc;
        FinishCall(rc);
        return;
    }
    if (waitMs > 0) curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
}

void FtpReplyReader::Feed(std::string_view data) {
    // A call may carry one line or several; each ends with CRLF.
    while (!data.empty()) {
        auto nl = data.find('\n');
        std::string_view line = data.substr(0, nl);
        data = nl == std::string_view::npos ? std::string_view() : data.substr(nl + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
        if (line.empty()) continue;
        bool coded = line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
                     std::isdigit(static_cast<unsigned char>(line[1])) &&
                     std::isdigit(static_cast<unsigned char>(line[2]));
        if (code.empty()) {
            lines.assign(line);
            if (coded && line.size() >= 4 && line[3] == '-') {
                code.assign(line.substr(0, 3));   // multi-line reply opens
                continue;
            }
        } else {
            lines.append("\r\n").append(line);
            if (!(line.size() >= 4 && line.substr(0, 3) == code && line[3] == ' ')) continue;
            code.clear();                        // multi-line reply closes
        }
        last = lines;
        thisCall = true;
        if (!last.empty() && last[0] == '1') preliminary = true;
    }
}

void FtpConnection::Impl::Scrub(std::string& text) const {
    // Servers have no business echoing the password, but should one do so,
    // it does not leave this layer. Very short passwords are left alone:
    // they would blot out reply codes.
    if (password.size() < 3) return;
    for (std::size_t at = text.find(password); at != std::string::npos;
         at = text.find(password, at + 5))
        text.replace(at, password.size(), "*****");
}

std::string FtpConnection::Impl::FolderUrl(const RemotePath& path) const {
    std::string url = baseUrl;
    if (path.absolute) url += "%2F";
    for (std::size_t i = 0; i < path.parts.size(); ++i) {
        url += Escape(easy, path.parts[i]);
        url += '/';
    }
    return url;
}

std::string FtpConnection::Impl::FileUrl(const RemotePath& path) const {
    std::string url = baseUrl;
    if (path.absolute) url += "%2F";
    for (std::size_t i = 0; i < path.parts.size(); ++i) {
        if (i) url += '/';
        url += Escape(easy, path.parts[i]);
    }
    return url;
}

bool FtpConnection::Impl::NotReady() {
    if (!connected || !multi || !easy) {
        lastResponse = "Not connected.";
        return true;
    }
    if (streamOpen) {
        lastResponse = "A download is in progress on this connection.";
        return true;
    }
    return false;
}

std::optional<RemotePath> FtpConnection::Impl::FilePath(const std::string& name) {
    if (NotReady()) return std::nullopt;
    auto path = Resolve(folder, name);
    if (!path || path->parts.empty() || path->parts.back() == "..") {
        lastResponse = "Invalid file name.";
        return std::nullopt;
    }
    return path;
}

void FtpConnection::Impl::ReceiveWith(curl_write_callback sink) {
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, sink);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
}

void FtpConnection::Impl::StopWhenStalled() {
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, kLowSpeedTimeS);
}

//------------------------------------------------------------------------------
// Dial-up
//------------------------------------------------------------------------------
bool InternetConnected() { return true; }
bool InternetDial() { return true; }
void InternetHangUp() {}

//------------------------------------------------------------------------------
// Connection
//------------------------------------------------------------------------------
FtpConnection::FtpConnection() : impl_(std::make_unique<Impl>()) {
    impl_->errorBuffer[0] = 0;
}

FtpConnection::~FtpConnection() = default;

bool FtpConnection::Connect(const char* server, const char* user, const char* password) {
    Impl& s = *impl_;
    s.Shutdown();
    std::string host;
    long port = 21;
    if (!server || !ParseServer(server, host, port)) {
        s.lastResponse = "Invalid server name.";
        return false;
    }
    if ((user && HasControlCharacters(user)) || (password && HasControlCharacters(password))) {
        s.lastResponse = "Invalid user name or password.";
        return false;
    }
    if (!s.EnsureHandles()) {
        s.lastResponse = "The FTP client could not be started.";
        return false;
    }
    s.baseUrl = "ftp://" + host + ":" + std::to_string(port) + "/";
    s.user = user ? user : "";
    s.password = password ? password : "";
    s.Prepare(s.baseUrl);
    curl_easy_setopt(s.easy, CURLOPT_NOBODY, 1L);
    bool ok = s.FinishCall(s.Perform());
    if (!ok) {
        std::string text = s.lastResponse;
        s.Shutdown();
        s.lastResponse = text;
        return false;
    }
    s.connected = true;
    return true;
}

void FtpConnection::Close() { impl_->Shutdown(); }

bool FtpConnection::Connected() const { return impl_->connected; }

const std::string& FtpConnection::LastResponse() const { return impl_->lastResponse; }

//------------------------------------------------------------------------------
// Folders and listings
//------------------------------------------------------------------------------
bool FtpConnection::ChangeFolder(const std::string& folder) {
    Impl& s = *impl_;
    if (s.NotReady()) return false;
    auto path = Resolve(s.folder, folder);
    if (!path) {
        s.lastResponse = "Invalid folder name.";
        return false;
    }
    s.Prepare(s.FolderUrl(*path));
    curl_easy_setopt(s.easy, CURLOPT_NOBODY, 1L);
    if (!s.FinishCall(s.Perform())) return false;
    s.folder = *path;
    return true;
}

bool FtpConnection::List(std::vector<FtpEntry>& entries, std::size_t* leftOut) {
    Impl& s = *impl_;
    entries.clear();
    if (s.NotReady()) return false;
    std::string text;
    auto run = [&](bool machine) {
        text.clear();
        s.Prepare(s.FolderUrl(s.folder));
        if (machine) curl_easy_setopt(s.easy, CURLOPT_CUSTOMREQUEST, "MLSD");
        s.ReceiveWith(WriteText);
        s.StopWhenStalled();
        s.text = &text;
        CURLcode rc = s.Perform();
        s.text = nullptr;
        return rc;
    };
    bool machine = !s.useList;
    CURLcode rc = run(machine);
    if (rc != CURLE_OK && machine && s.reply.thisCall && s.reply.last.size() >= 3 &&
        s.reply.last.compare(0, 2, "50") == 0) {
        // 500/501/502/504: the server does not know machine listings.
        s.useList = true;
        machine = false;
        rc = run(false);
    }
    if (!s.FinishCall(rc)) return false;

    // libcurl hands a listing over with every CR turned into a line end, so
    // a name holding a CR (or a server's raw LF) arrives cut in two: its
    // first part ends an entry line, and the rest makes a line of no
    // listing's shape (an empty one when the CR ended the name). Such an
    // entry is left out rather than given under a name the server does not
    // have.
    std::size_t cut = 0;
    bool afterEntry = false;
    std::string_view all(text);
    while (!all.empty()) {
        auto nl = all.find('\n');
        std::string_view line = all.substr(0, nl);
        all = nl == std::string_view::npos ? std::string_view() : all.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        FtpEntry e;
        const ListingLine kind = ReadListingLine(line, machine, e);
        if (kind == ListingLine::kForeign && afterEntry) {
            entries.pop_back();
            ++cut;
        }
        afterEntry = kind == ListingLine::kEntry;
        if (afterEntry) entries.push_back(std::move(e));
    }
    if (leftOut) *leftOut = cut;
    return true;
}

//------------------------------------------------------------------------------
// Upload and delete
//------------------------------------------------------------------------------
bool FtpConnection::Upload(const std::string& localPath, const std::string& remoteName) {
    Impl& s = *impl_;
    auto path = s.FilePath(remoteName);
    if (!path) return false;
    uint64_t size = 0;
    const int fd = OpenRegularFile(localPath, &size);
    FILE* f = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (!f) {
        if (fd >= 0) close(fd);
        s.lastResponse = "The local file cannot be opened.";
        return false;
    }
    s.Prepare(s.FileUrl(*path));
    curl_easy_setopt(s.easy, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(s.easy, CURLOPT_READFUNCTION, ReadFile);
    curl_easy_setopt(s.easy, CURLOPT_READDATA, &s);
    curl_easy_setopt(s.easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
    s.StopWhenStalled();
    s.file = f;
    CURLcode rc = s.Perform();
    s.file = nullptr;
    std::fclose(f);
    return s.FinishCall(rc);
}

bool FtpConnection::Delete(const std::string& remoteName) {
    Impl& s = *impl_;
    auto path = s.FilePath(remoteName);
    if (!path) return false;
    std::string leaf = path->parts.back();
    path->parts.pop_back();
    std::string command = "DELE " + leaf;   // leaf holds no control characters
    curl_slist* commands = curl_slist_append(nullptr, command.c_str());
    s.Prepare(s.FolderUrl(*path));
    curl_easy_setopt(s.easy, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(s.easy, CURLOPT_POSTQUOTE, commands);
    CURLcode rc = s.Perform();
    curl_slist_free_all(commands);
    return s.FinishCall(rc);
}

//------------------------------------------------------------------------------
// Whole download
//------------------------------------------------------------------------------
bool FtpConnection::Download(const std::string& remoteName, const std::string& localPath) {
    Impl& s = *impl_;
    auto path = s.FilePath(remoteName);
    if (!path) return false;
    // Download beside the target, then put it in place: a failed download
    // never destroys a file that was there.
    std::string temp = localPath + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) {
        s.lastResponse = "The local file cannot be created.";
        return false;
    }
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    FILE* f = fdopen(fd, "wb");
    if (!f) {
        close(fd);
        unlink(temp.c_str());
        s.lastResponse = "The local file cannot be created.";
        return false;
    }
    s.Prepare(s.FileUrl(*path));
    s.ReceiveWith(WriteFile);
    s.StopWhenStalled();
    s.file = f;
    CURLcode rc = s.Perform();
    s.file = nullptr;
    bool ok = s.FinishCall(rc);
    if (ok && (std::fflush(f) != 0 || fsync(fileno(f)) != 0)) {
        ok = false;
        s.lastResponse = "The local file cannot be written.";
    }
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        s.lastResponse = "The local file cannot be written.";
    }
    if (ok && std::rename(temp.c_str(), localPath.c_str()) != 0) {
        ok = false;
        s.lastResponse = "The local file cannot be replaced.";
    }
    if (!ok) unlink(temp.c_str());
    return ok;
}

//------------------------------------------------------------------------------
// Step-by-step download
//------------------------------------------------------------------------------
bool FtpConnection::OpenDownload(const std::string& remoteName) {
    Impl& s = *impl_;
    auto path = s.FilePath(remoteName);
    if (!path) return false;
    s.Prepare(s.FileUrl(*path));
    s.ReceiveWith(WriteStream);
    s.streamBuffer.clear();
    s.streamOffset = 0;
    s.streamDone = false;
    s.streamResult = CURLE_OK;
    s.paused = false;
    s.BeginCall();
    if (curl_multi_add_handle(s.multi, s.easy) != CURLM_OK) {
        s.lastResponse = "The FTP client could not start the download.";
        return false;
    }
    s.streamOpen = true;

    // Wait until the server refuses the file, the data starts to flow, or
    // the server has accepted the request and some time has passed (libcurl's
    // own time-outs bound the wait for the server's answer).
    std::optional<Clock::time_point> acceptedAt;
    while (!s.streamDone && s.streamBuffer.empty()) {
        if (s.reply.preliminary) {
            if (!acceptedAt) acceptedAt = Clock::now();
            if (Clock::now() - *acceptedAt >= std::chrono::milliseconds(kAcceptWaitMs)) break;
        }
        s.PumpStream(kPollMs / 5);
    }
    if (s.streamDone && s.streamResult != CURLE_OK) {
        CloseDownload();
        return false;
    }
    return true;
}

FtpRead FtpConnection::ReadDownload(char* buffer, std::size_t size, std::size_t& got, int waitMs) {
    Impl& s = *impl_;
    got = 0;
    if (!s.streamOpen) {
        s.lastResponse = "No download is open.";
        return FtpRead::kError;
    }
    auto deadline = Clock::now() + std::chrono::milliseconds(waitMs > 0 ? waitMs : 0);
    for (;;) {
        if (s.streamBuffer.size() - s.streamOffset >= size || s.streamDone) break;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        s.PumpStream(0);
        if (s.streamBuffer.size() - s.streamOffset >= size || s.streamDone) break;
        if (left.count() <= 0) break;
        curl_multi_poll(s.multi, nullptr, 0, static_cast<int>(left.count()), nullptr);
    }
    std::size_t available = s.streamBuffer.size() - s.streamOffset;
    if (available > 0) {
        got = available < size ? available : size;
        std::memcpy(buffer, s.streamBuffer.data() + s.streamOffset, got);
        s.streamOffset += got;
        if (s.streamOffset == s.streamBuffer.size()) {
            s.streamBuffer.clear();
            s.streamOffset = 0;
        } else if (s.streamOffset >= kStreamCap) {
            s.streamBuffer.erase(0, s.streamOffset);
            s.streamOffset = 0;
        }
        return FtpRead::kData;
    }
    if (s.streamDone) return s.streamResult == CURLE_OK ? FtpRead::kEnd : FtpRead::kError;
    return FtpRead::kPending;
}

void FtpConnection::CloseDownload() {
    Impl& s = *impl_;
    if (!s.streamOpen) return;
    // Removing an unfinished request drops its connection; the next request
    // logs in again by itself.
    curl_multi_remove_handle(s.multi, s.easy);
    s.streamOpen = false;
    s.streamDone = false;
    s.paused = false;
    s.streamBuffer.clear();
    s.streamBuffer.shrink_to_fit();
    s.streamOffset = 0;
}

bool FtpConnection::DownloadOpen() const { return impl_->streamOpen; }

}  // namespace orvel::platform
