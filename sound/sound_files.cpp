// Orvel sounds — the temporary folder, recording from the wave input, saving
// recordings, and waves linked into the program.
//
// Recordings are written as "tempfile<number>.wav" into the temporary folder
// "orvdata" and loaded from there; the file goes with the sound (and the
// folder, when empty, at the end). That folder is private to the user: it is
// made inside the user's runtime folder, or inside "orvel-<uid>" in the system
// temporary folder, with owner-only access, and it is used only when it is a
// real folder (not a link) owned by the user that no one else can enter.
// Files in it are opened without following links.

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sound/sound_internal.hpp"

#include <orvel/sound.hpp>

namespace orvel::sound {
namespace {

//------------------------------------------------------------------------------
// Defines
//------------------------------------------------------------------------------
// The recording format of the wave input.
constexpr uint32_t kRecordRate = 22050;
constexpr uint16_t kRecordChannels = 1;
constexpr uint16_t kRecordBits = 16;

//------------------------------------------------------------------------------
// Internal helpers
//------------------------------------------------------------------------------
// A folder (not a link) owned by this user; `privateOnly` also asks that
// nobody else has any access to it, otherwise only that nobody else may write.
bool OwnFolder(const std::string& path, bool privateOnly) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    return (st.st_mode & (privateOnly ? 077 : 022)) == 0;
}

// Make a folder with owner-only access; true when it is then a private
// folder of ours.
bool MakePrivateFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return OwnFolder(path, true);
}

bool CopyFileContents(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) return false;
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok) break;
    }
    ::close(in);
    if (::close(out) != 0) ok = false;
    return ok;
}

}  // namespace

//------------------------------------------------------------------------------
// Temporary folder
//------------------------------------------------------------------------------
std::string TempFolder() {
    std::string base;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && OwnFolder(runtime, false)) {
        base = runtime;
    } else {
        const char* tmp = std::getenv("TMPDIR");
        base = (tmp && tmp[0] == '/') ? tmp : "/tmp";
        base += "/orvel-" + std::to_string(::geteuid());
        if (!MakePrivateFolder(base)) return {};
    }
    const std::string folder = base + "/orvdata";
    if (!MakePrivateFolder(folder)) return {};
    gSound.tempFolder = folder;
    return folder;
}

std::string RecordingFile(int number) {
    const std::string folder = TempFolder();
    return folder.empty() ? folder : folder + "/tempfile" + std::to_string(number) + ".wav";
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace orvel::sound

namespace orvel {

using namespace sound;

//------------------------------------------------------------------------------
// Recording
//------------------------------------------------------------------------------
void RecordSound(int number) { RecordSound(number, static_cast<int>(kDefaultRecordMs)); }

void RecordSound(int number, int duration) {
    if (!Ready() || !CheckNumber(number)) return;
    gSound.recordingNumber = number;
    FreeEntry(number);
    gSound.recorder.reset();   // one recording at a time
    const audio::WaveFormat format = audio::PcmFormat(kRecordRate, kRecordChannels, kRecordBits);
    uint64_t bytes = uint64_t{static_cast<uint32_t>(duration)} * format.avgBytesPerSec / 1000;
    if (bytes > audio::kMaxBufferBytes) bytes = audio::kMaxBufferBytes;
    gSound.recorder = audio::Recorder::Open(format, static_cast<uint32_t>(bytes));
    if (gSound.recorder) gSound.recorder->Start();
}

void StopRecordingSound() {
    if (!Ready() || !gSound.recorder) return;
    audio::Recorder& recorder = *gSound.recorder;
    recorder.Stop();
    const int number = gSound.recordingNumber;
    FreeEntry(number);   // (first: it removes the file of an earlier recording)
    const std::string file = RecordingFile(number);
    if (file.empty() || !audio::WriteWaveFile(file, recorder.Format(), recorder.Data(), recorder.RecordedBytes())) {
        gSound.recorder.reset();
        return;
    }
    Load(file.c_str(), number, false);
    // The file stays while the sound lives, for SaveSound.
    if (SoundEntry* e = gSound.sounds.Find(number)) {
        e->recorded = 1;
        e->recordingFile = file;
    } else {
        ::unlink(file.c_str());
    }
    gSound.recorder.reset();
}

void SaveSound(StringArg fileName, int number) {
    if (!Ready()) return;
    SoundEntry* e = CheckedEntry(number);
    if (!e) return;
    std::string file;
    if (e->recorded) {
        file = e->recordingFile;
        if (!FileExists(file)) e->recorded = 0;
    }
    if (e->recorded) {
        if (fileName) CopyFileContents(file, core::NormalisePath(fileName));
        return;
    }
    core::SetError(kErrorNotRecorded);
}

//------------------------------------------------------------------------------
// Waves linked into the program
//------------------------------------------------------------------------------
void RegisterWaveResource(StringArg name, const void* data, std::size_t size, StringArg type) {
    if (!name || !data) return;
    audio::RegisterResource(name.c_str(), type ? type.c_str() : "WAVE", data, size);
}

void UnregisterWaveResource(StringArg name, StringArg type) {
    if (!name) return;
    audio::UnregisterResource(name.c_str(), type ? type.c_str() : "WAVE");
}

}  // namespace orvel
