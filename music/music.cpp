// Orvel music — the music table, loading and deleting music, the CD device's
// string commands, and the per-frame update.
//
// A file is rendered into a media piece when it is loaded; the piece is not
// started. A CD track only opens the CD device and remembers the track.
// The pieces play on their own; Update reads each piece's events (a piece
// that has ended is rewound when it loops, else marked not playing) and asks
// the CD device whether it has stopped. Paused entries are left alone.

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/decoded_media.hpp"
#include "music/music_internal.hpp"

#include <orvel/music.hpp>

namespace orvel::music {

MusicState gMusic;

namespace {

//------------------------------------------------------------------------------
// Internal helpers
//------------------------------------------------------------------------------
void FreeAll() {
    gMusic.entries.ForEach([](int32_t number, MusicEntry*) { FreeEntry(number); });
}

// A piece that has ended starts again when it loops; otherwise it stops
// counting as playing.
void Completed(MusicEntry* e) {
    if (!e->looping) {
        e->playing = 0;
        return;
    }
    if (!e->piece->SeekToStart()) {
        e->piece->Stop();
        e->piece->Run();
    }
}

}  // namespace

//------------------------------------------------------------------------------
// Checks and the table
//------------------------------------------------------------------------------
bool CheckNumber(int number) { return NumberInRange(number, kNumbers, core::SetError); }

MusicEntry* CheckedEntry(int number) { return CheckedRecord(gMusic.entries, number, kNumbers, core::SetError); }

void FreeEntry(int number) {
    delete gMusic.entries.Remove(number);
}

//------------------------------------------------------------------------------
// CD device
//------------------------------------------------------------------------------
uint32_t SendCd(const char* command, char* reply, std::size_t replySize) {
    return media::SendCdString(command, reply, replySize);
}

namespace {

int TrackCount() {
    char reply[kReplySize];
    SendCd("status cdaudio number of tracks", reply, sizeof(reply));
    const long count = std::strtol(reply, nullptr, 10);
    return count < 0 ? 0 : count > INT_MAX ? INT_MAX : static_cast<int>(count);
}

}  // namespace

void PlayCdTrack(const MusicEntry* e) {
    const int count = TrackCount();
    // Track numbers are written out in full, however many digits they have.
    std::string command = "play cdaudio from " + std::to_string(e->track);
    if (e->track < count) command += " to " + std::to_string(e->track + 1);
    SendCd(command.c_str());
}

//------------------------------------------------------------------------------
// Library entry points
//------------------------------------------------------------------------------
bool Constructor() { return true; }

void Destructor() {
    SendCd("stop cdaudio");
    SendCd("close cdaudio");
    FreeAll();
    media::CloseOutput();
}

// Runtime errors go through core::SetError, which writes the shared record.
void SetErrorHandler(ErrorRecord*) {}

void PassCoreData(CoreData*) {}

// The pieces are fed by the media part's own thread; a frame only reads
// their events into the flags.
void Update() {
    for (auto* node = gMusic.entries.Head(); node; node = node->next) {
        MusicEntry* e = node->record;
        if (e->paused) continue;
        if (e->kind == kKindCd) {
            char mode[kReplySize];
            SendCd("status cdaudio mode", mode, sizeof(mode));
            if (std::strcmp(mode, "stopped") != 0) continue;
            if (e->looping) PlayCdTrack(e);
            else e->playing = 0;
            continue;
        }
        if (!e->piece) {
            core::ErrorMessage("Update - media event interface invalid");
            return;
        }
        media::Event event;
        while (e->piece->GetEvent(&event))
            if (event.code == media::kEventComplete) Completed(e);
    }
}

extern const core::LibraryEntries kEntries = {
    &Constructor, &Destructor, &SetErrorHandler, &PassCoreData, &Update, nullptr,
};

}  // namespace orvel::music

//------------------------------------------------------------------------------
// Commands: loading and deleting
//------------------------------------------------------------------------------
namespace orvel {

using namespace music;

void LoadMusic(StringArg fileName, int number) {
    if (!CheckNumber(number)) return;
    // The media folder first; the file may be descrambled for the read.
    const DecodedMedia media(fileName);
    const std::string& path = media.path();

    if (gMusic.entries.Contains(number)) {
        core::SetError(kErrorInUse);
        return;
    }
    std::unique_ptr<media::Piece> piece = media::Piece::Open(path);
    if (!piece) {
        core::SetError(kErrorLoad);
        return;
    }
    auto* entry = new MusicEntry;
    entry->kind = kKindFile;
    entry->piece = std::move(piece);
    gMusic.entries.Add(number, entry);
}

void LoadCDMusic(int track, int number) {
    if (!CheckNumber(number)) return;
    if (gMusic.entries.Contains(number)) {
        core::SetError(kErrorInUse);
        return;
    }
    if (track < 1 || track > kMaxTrack) {
        core::SetError(kErrorTrack);
        return;
    }
    SendCd("open cdaudio");
    SendCd("set cdaudio time format tmsf");
    auto* entry = new MusicEntry;
    entry->kind = kKindCd;
    entry->track = track;
    gMusic.entries.Add(number, entry);
}

void DeleteMusic(int number) {
    if (!CheckedEntry(number)) return;
    FreeEntry(number);
}

int GetNumberOfCDTracks() { return TrackCount(); }

}  // namespace orvel
