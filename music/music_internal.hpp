// Orvel music — state and helpers shared by the music library's files.
//
// The music table keeps one MusicEntry per number, in creation order. A file
// entry owns a media piece (the platform's stand-in for a media graph); a CD
// entry holds a track number and drives the CD device through its string
// commands.
#pragma once

#include <cstdint>
#include <memory>

#include "common/number_check.hpp"
#include "core/core.hpp"
#include "platform/media/media.hpp"

namespace orvel::music {

namespace media = platform::media;

//------------------------------------------------------------------------------
// Defines
//------------------------------------------------------------------------------
enum : uint32_t {
    kErrorRange = 3501,      // music number outside 1 to 22,000,000
    kErrorLoad = 3502,       // the file could not be rendered
    kErrorInUse = 3503,      // the number is already in use
    kErrorMissing = 3504,    // the music does not exist
    kErrorSpeed = 3506,      // negative speed
    kErrorTrack = 3508,      // CD track outside 1 to 22,000,000
};

constexpr int kMaxNumber = 22000000;
constexpr NumberRange kNumbers{kMaxNumber, kErrorRange, kErrorMissing};   // the table's numbers
constexpr int kMaxTrack = 22000000;
constexpr std::size_t kReplySize = 256;        // bytes of a CD status reply

enum : int32_t { kKindFile = 0, kKindCd = 1 };

//------------------------------------------------------------------------------
// Types
//------------------------------------------------------------------------------
struct MusicEntry {
    int32_t kind = kKindFile;                // kKindFile or kKindCd
    std::unique_ptr<media::Piece> piece;     // the file's graph; null for a CD track
    int32_t track = 0;                       // CD track number (CD only)
    uint8_t paused = 0, playing = 0, looping = 0;
    int32_t volume = 100;                    // last value given to SetMusicVolume
    int32_t speed = 100;                     // last value given to SetMusicSpeed (percent)
};

//------------------------------------------------------------------------------
// Module state
//------------------------------------------------------------------------------
struct MusicState {
    NumberedList<MusicEntry> entries;        // the music table
};

extern MusicState gMusic;

//------------------------------------------------------------------------------
// Internal helpers
//------------------------------------------------------------------------------
// Number in range, else error 3501.
bool CheckNumber(int number);
// In range (3501) and present (3504).
MusicEntry* CheckedEntry(int number);
// Free an entry and unlink it (a CD track is not stopped).
void FreeEntry(int number);
// Send a CD string command; the reply (empty on failure) when asked for.
uint32_t SendCd(const char* command, char* reply = nullptr, std::size_t replySize = 0);
// Play a CD entry's track: to the start of the next track, or to the end of
// the disc for the last one.
void PlayCdTrack(const MusicEntry* e);

// Library entry points.
bool Constructor();
void Destructor();
void SetErrorHandler(ErrorRecord* record);
void PassCoreData(CoreData* record);
void Update();

}  // namespace orvel::music
