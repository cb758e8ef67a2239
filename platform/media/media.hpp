// Orvel platform — media: music pieces played into the sound mixer, the CD
// audio string commands.
//
// The music library was designed against a media graph built for one file: it
// runs, pauses and stops the graph, seeks it back to the start, sets its
// volume (hundredths of a decibel) and playback rate, and learns that a piece
// has ended from the graph's event queue. A Piece is our graph. The file is
// decoded a block at a time into a stream of the audio part's mixer, never
// more than the stream's ring (two seconds of the piece) ahead of what is
// heard: libsndfile decodes WAV, FLAC, Ogg Vorbis, Opus and MP3, FluidSynth
// renders MIDI files with a General MIDI sound font.
//
// Threads: the calls come from the engine thread; pieces are kept fed by a
// thread of the media part (the feeder), so music plays on however long the
// program goes without a frame. The music library's per-frame update only
// reads the pieces' events. When no sound output can be opened a piece still
// plays, silently, by the clock: it reaches its end and completes at the same
// time as it would be heard.
//
// The output is the audio part's shared device, the one the sound library
// mixes into as well: pieces ask for 44,100 Hz 16-bit stereo, which raises
// the output to that rate when the sound library opened it lower.
//
// CD audio is driven by string commands ("open cdaudio", "play cdaudio from 5
// to 6" ...) sent to a small interpreter in front of a drive. Audio CDs are
// gone from most machines: the drive in place is an empty one (no tracks,
// always "stopped") unless a program or a test installs another. Every string
// sent is kept (the latest 1024) so that tests can read them back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvel::platform::media {

//------------------------------------------------------------------------------
// Pieces
//------------------------------------------------------------------------------
// Event codes of a piece's queue.
constexpr int32_t kEventComplete = 1;   // the piece has played to its end

struct Event {
    int32_t code = 0;
    intptr_t param1 = 0, param2 = 0;    // no event here carries parameters
};

enum class PieceState { kStopped, kPaused, kRunning };

constexpr int32_t kVolumeSilent = -10000;   // hundredths of a decibel
constexpr int32_t kVolumeFull = 0;

class Piece {
public:
    // Null when the file cannot be rendered: missing, not a regular file, a
    // format neither decoder knows, damaged, or a MIDI file with no sound font
    // (ORVEL_SOUNDFONT names one; otherwise the system's General MIDI font).
    // The piece starts stopped at its start, volume 0 dB, rate 1.
    static std::unique_ptr<Piece> Open(const std::string& path);
    ~Piece();
    Piece(const Piece&) = delete;
    Piece& operator=(const Piece&) = delete;

    // Play from the current position. Every run that starts at the end
    // completes again; a piece that is already running is left alone (a
    // finished piece stays running, silent, until stopped or sought).
    bool Run();
    // Hold the position (what is queued is kept).
    bool Pause();
    // As Pause; the position stays where it is.
    bool Stop();
    PieceState State() const;
    // Back to the first frame (what is queued is dropped); a running piece
    // plays on from there.
    bool SeekToStart();

    // -10000 (silent) to 0; positive and lower values are refused.
    bool SetVolume(int32_t hundredthsOfDb);
    int32_t Volume() const;
    // The speed of playback (pitch follows, as with a tape): 0 holds the
    // piece still; otherwise the piece's sample rate times the rate must lie
    // in 100 to 100,000 Hz. Refused values leave the rate as it was.
    bool SetRate(double rate);
    double Rate() const;

    // The next event, without waiting; false when there is none.
    bool GetEvent(Event* event);

    // Frames of the piece heard since its start (its own sample rate).
    uint64_t Position() const;
    uint32_t SampleRate() const;
    // False when the piece plays silently by the clock (no output).
    bool Audible() const;

    struct Impl;

private:
    Piece() = default;
    std::unique_ptr<Impl> impl_;
};

// Let go of the pieces' hold on the shared sound output (taken with the
// first piece; the output closes unless the sound library holds it too);
// later pieces take it again. Pieces still alive go on silently, by the
// clock.
void CloseOutput();
// The name of the output backend in use, or "" when none is open.
const char* OutputName();

//------------------------------------------------------------------------------
// CD audio
//------------------------------------------------------------------------------
// Results of a string command.
enum CdResult : uint32_t {
    kCdOk = 0,
    kCdUnknownCommand,    // a verb or a form the interpreter does not know
    kCdUnknownDevice,     // a device other than "cdaudio"
    kCdAlreadyOpen,
    kCdNotOpen,
    kCdBadPosition,       // a position that is not a track on the disc
    kCdNoDisc,
    kCdDriveFailed,       // the drive refused the operation
};

// A position on a disc in the tracks/minutes/seconds/frames format.
struct CdPosition {
    int track = 0, minute = 0, second = 0, frame = 0;
};

// What the interpreter drives.
class CdDrive {
public:
    virtual ~CdDrive() = default;
    virtual int Tracks() = 0;                          // 0: no disc
    // Play from a position to another (to == null: to the end of the disc).
    virtual bool Play(const CdPosition& from, const CdPosition* to) = 0;
    virtual bool Stop() = 0;
    virtual bool Pause() = 0;
    virtual bool Resume() = 0;
    virtual const char* Mode() = 0;                    // "stopped", "playing", "paused"
    // The drive's own output volume, 0 to 100 (what it plays, nothing else).
    virtual void SetVolume(int percent) {}
};

// Install a drive (null: the empty drive again). The device is closed.
void SetCdDrive(std::unique_ptr<CdDrive> drive);

// Carry out one command, e.g. "status cdaudio number of tracks". A reply is
// written into `reply` (at most replySize bytes, always terminated; empty
// when the command has none or fails) when reply is not null.
uint32_t SendCdString(const char* command, char* reply, std::size_t replySize);

// The strings sent, oldest first (the latest 1024).
std::vector<std::string> SentCdStrings();
void ClearSentCdStrings();

// Set the volume of the drive's own output (0 to 100); the system's mixer is
// never touched.
void SetCdVolume(int percent);

}  // namespace orvel::platform::media
