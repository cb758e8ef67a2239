// FTP: connects to the server named on the command line, lists its top
// folder, and downloads the first file there step by step with a progress
// bar, into a temporary file that is removed again. Nothing on the server
// is changed. Without a server named it only says how to run it.
//
// Run:  ftp HOST[:PORT] [USER]
// The password is read from the environment variable ORVEL_FTP_PASSWORD
// (kept off the command line, where other users could see it); without a
// USER it logs in as anonymous.
// Keys: any key ends.

#include <cstdlib>

#include <orvel.hpp>

using namespace orvel;

const char* const kDownload = "ftp-example-download.tmp";

void Say(int& y, const std::string& line, uint32_t colour = RGB(230, 230, 230)) {
    SetInk(colour, 0);
    Text(20, y, line.c_str());
    y += 20;
}

void AppMain() {
    SetWindowTitle("FTP");
    ClearScreen(RGB(20, 30, 40));
    int y = 20;

    const std::string commandLine = CommandLine();
    const std::string server = FirstToken(commandLine.c_str(), " ");
    std::string user = NextToken(" ");
    if (server.empty()) {
        Say(y, "No server named. Run it as:", RGB(255, 200, 80));
        Say(y, "    ftp HOST[:PORT] [USER]");
        Say(y, "with the password in the environment variable ORVEL_FTP_PASSWORD.");
        Say(y, "Press any key to end.");
        WaitKey();
        return;
    }
    const char* password = std::getenv("ORVEL_FTP_PASSWORD");
    if (user.empty()) user = "anonymous";

    Say(y, "Connecting to " + server + " as " + user + " ...");
    Sync();
    FtpConnect(server.c_str(), user.c_str(), password ? password : "");
    if (!GetFtpStatus()) {
        Say(y, "Could not connect: " + GetFtpFailureText(), RGB(255, 120, 120));
        Say(y, "Press any key to end.");
        WaitKey();
        return;
    }

    // The listing, with the first plain file remembered for the download.
    Say(y, "Connected. The top folder holds:", RGB(150, 230, 255));
    std::string first;
    int firstSize = 0, entries = 0;
    for (FtpFindFirst(); GetFtpFileType() != -1; FtpFindNext()) {
        const std::string name = GetFtpFileName();
        const bool folder = GetFtpFileType() == 1;
        if (++entries <= 12)
            Say(y, folder ? "   <dir> " + name : "   " + name + "  " + Str(GetFtpFileSize()) + " bytes");
        if (!folder && first.empty()) {
            first = name;
            firstSize = GetFtpFileSize();
        }
    }
    Say(y, Str(entries) + " entries.");

    if (!first.empty()) {
        // One step of the download per frame, so the window stays alive.
        Say(y, "Downloading " + first + " ...", RGB(150, 230, 255));
        FtpGetFile(first.c_str(), kDownload, firstSize);
        const uint32_t giveUp = Timer() + 30000;
        while (GetFtpProgress() >= 0 && Timer() < giveUp) {
            FtpProceed();
            SetInk(RGB(60, 60, 70), 0);
            Box(20, y, 420, y + 16);
            SetInk(RGB(90, 200, 120), 0);
            Box(20, y, 20 + 4 * (GetFtpProgress() < 0 ? 100 : GetFtpProgress()), y + 16);
            SyncAndPump();
        }
        if (GetFtpProgress() >= 0) FtpTerminate();   // gave up
        y += 24;
        if (GetFtpFailure()) {
            Say(y, "The download failed: " + GetFtpFailureText(), RGB(255, 120, 120));
        } else {
            OpenToRead(1, kDownload);
            const std::string line = ReadString(1);
            CloseFile(1);
            Say(y, "Received " + Str(static_cast<int>(FileSize(kDownload))) + " bytes; its first line:");
            Say(y, "   " + Left(line.c_str(), 60), RGB(255, 230, 150));
            DeleteFile(kDownload);
        }
    }
    FtpDisconnect();
    Say(y, "Disconnected. Press any key to end.");
    WaitKey();
}
