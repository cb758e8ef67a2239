// Fuzz target of what an FTP server says: reply lines, assembled into
// replies, and listing lines of both kinds. The input is the reply text, a
// zero byte, then the listing text.

#include <string_view>

#include "fuzz/target.hpp"
#include "platform/inet/inet.hpp"

namespace orvel::fuzz {
namespace {

// A listed entry is only ever a name the line holds, exactly as sent.
bool EntryFromLine(std::string_view line, const platform::FtpEntry& e) {
    if (e.name.empty() || e.name == "." || e.name == "..") return false;
    if (line.find(e.name) == std::string_view::npos) return false;
    return !e.folder || e.size == 0;
}

bool FtpLinesOne(const uint8_t* data, size_t size) {
    std::string_view all(reinterpret_cast<const char*>(data), size);
    const size_t zero = all.find('\0');
    std::string_view replies = all.substr(0, zero);
    std::string_view listing = zero == std::string_view::npos ? std::string_view() : all.substr(zero + 1);

    // Replies arrive in pieces of any size; the first byte chooses the size.
    platform::FtpReplyReader reader;
    const size_t piece = replies.empty() ? 1 : 1 + static_cast<unsigned char>(replies[0]) % 64;
    for (size_t at = 0; at < replies.size(); at += piece) reader.Feed(replies.substr(at, piece));
    // A reply holds only what came in, its lines joined by CRLF.
    if (reader.last.size() > 2 * replies.size()) return false;
    if (reader.thisCall && reader.last.empty()) return false;

    while (!listing.empty()) {
        const size_t nl = listing.find('\n');
        std::string_view line = listing.substr(0, nl);
        listing = nl == std::string_view::npos ? std::string_view() : listing.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        platform::FtpEntry machine, list;
        if (platform::ParseMachineListingLine(line, machine) && !EntryFromLine(line, machine)) return false;
        if (platform::ParseListLine(line, list) && !EntryFromLine(line, list)) return false;
    }
    return true;
}

Bytes Seed(std::string_view replies, std::string_view listing) {
    Bytes b(replies.begin(), replies.end());
    b.push_back(0);
    b.insert(b.end(), listing.begin(), listing.end());
    return b;
}

std::vector<std::pair<std::string, Bytes>> FtpLinesSeeds() {
    return {
        {"machine", Seed("220 Welcome\r\n331 Password required\r\n230-Hello\r\n there\r\n230 Logged in\r\n",
                         "type=file;size=12;modify=20240101100000; a file.txt\r\n"
                         "type=dir;modify=20240101100000; folder\r\n"
                         "type=cdir; .\r\ntype=file;size=5368709120; five.bin\r\n")},
        {"unix", Seed("150 Opening data connection\r\n226 Transfer complete\r\n",
                      "total 12\r\n-rw-r--r--   1 owner group      10240 Jan 01 10:00 ten.bin\r\n"
                      "drwxr-xr-x   2 owner group       4096 Feb 29  2024 sub folder\r\n"
                      "lrwxrwxrwx   1 owner group          9 Mar 03 11:11 link -> ten.bin\r\n"
                      "-rw-r--r--   1 owner         3221225472 Dec 31 23:59 three\tgb.bin\r\n")},
        {"dos", Seed("550 No such file\r\n",
                     "01-02-24  10:00AM       <DIR>          Some Folder\r\n"
                     "12/31/2023  11:59PM            70000 big.bin\r\n")},
    };
}

}  // namespace

const Target kTarget = {"ftp_lines", nullptr, &FtpLinesOne, &FtpLinesSeeds};

}  // namespace orvel::fuzz
