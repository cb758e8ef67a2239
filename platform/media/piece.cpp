// Orvel platform media — pieces: a decoder feeding a stream of the audio
// part's mixer, with the graph's states, seeking, volume, rate and its event
// queue, and the pieces' hold on the shared sound output.
//
// A running piece is topped up to a full ring by the feeder, a thread of the
// media part that wakes every few milliseconds while any piece exists, so
// music goes on however long the program goes without a frame. Every piece
// and the list of pieces are guarded by one lock, taken by the feeder and by
// every Piece call. A piece completes when
// its decoder is exhausted and the mixer has played every frame written; the
// completion event is posted once per run. Volume and rate act in the mixer,
// so they are heard at once, not after what is queued. A piece with no output
// decodes and drops the frames the clock says have been played, so it ends on
// time. The output is the audio part's shared device: the sound library mixes
// into the same one, and each keeps it open for as long as it needs it.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/audio.hpp"
#include "platform/media/media.hpp"
#include "platform/media/media_internal.hpp"

namespace orvel::platform::media {

namespace audio = platform::audio;
using Clock = std::chrono::steady_clock;

namespace {

//------------------------------------------------------------------------------
// Defines
//------------------------------------------------------------------------------
constexpr uint32_t kRingSeconds = 2;          // how far decoding may run ahead
constexpr uint32_t kBlockFrames = 2048;       // frames decoded at a time
constexpr uint32_t kOutputRate = 44100;       // the output pieces are mixed at
constexpr std::size_t kMaxEvents = 64;        // events kept when nobody reads them
constexpr auto kFeedInterval = std::chrono::milliseconds(10);   // the feeder's wake-ups (the ring holds 2 s)

}  // namespace

//------------------------------------------------------------------------------
// Types
//------------------------------------------------------------------------------
struct Piece::Impl {
    std::unique_ptr<Decoder> decoder;        // the file
    std::unique_ptr<audio::Stream> stream;   // null: silent, by the clock
    uint32_t rate = 0;                       // the decoder's frames per second
    uint16_t channels = 0;                   // 1 or 2
    PieceState state = PieceState::kStopped;
    int32_t volume = kVolumeFull;            // hundredths of a decibel
    double speed = 1.0;                      // playback rate; 0 holds still
    bool ended = false;                      // the decoder has nothing more
    bool completed = false;                  // completion posted in this run
    uint64_t playedAtSeek = 0;               // stream frames played when last sought
    uint64_t clockFrames = 0;                // silent: frames consumed by the clock
    double clockCarry = 0;                   // silent: part of a frame owed
    Clock::time_point clockMark;             // silent: time accounted up to
    std::deque<Event> events;                // posted, not yet read
    std::vector<int16_t> block;              // decoding room, kBlockFrames frames

    void Feed();
    void Tick();                             // silent: consume the time since the mark
    void Post(int32_t code);
    uint64_t Heard() const;                  // frames heard since the start
    bool StreamRunning() const { return state == PieceState::kRunning && speed > 0; }
    void ApplyStreamState();                 // play or hold the stream as state and speed say
};

//------------------------------------------------------------------------------
// Module state
//------------------------------------------------------------------------------
namespace {

struct MediaState {
    std::mutex lock;                         // guards everything here and every piece
    std::shared_ptr<audio::Device> output;   // hold on the shared output, taken with the first
                                             // piece; null when none opens
    std::vector<Piece::Impl*> pieces;        // every live piece, in creation order
    std::condition_variable wake;            // ends the feeder's wait early
    bool stopFeeder = false;                 // the feeder ends at its next wake-up
    std::thread feeder;                      // runs while any piece exists (declared last:
                                             // joined before the rest goes)

    ~MediaState() { StopFeeder(); }
    void StartFeeder();                      // with the lock held
    void StopFeeder();                       // without the lock held
};

MediaState gMedia;

void Feed();   // (defined with the feeding below)

void MediaState::StartFeeder() {
    if (feeder.joinable()) return;
    stopFeeder = false;
    feeder = std::thread([this] {
        std::unique_lock<std::mutex> held(lock);
        while (!stopFeeder) {
            Feed();
            wake.wait_for(held, kFeedInterval, [this] { return stopFeeder; });
        }
    });
}

void MediaState::StopFeeder() {
    {
        std::lock_guard<std::mutex> held(lock);
        if (!feeder.joinable()) return;
        stopFeeder = true;
    }
    wake.notify_all();
    if (feeder.get_id() != std::this_thread::get_id()) feeder.join();
    else feeder.detach();
}

audio::Device* Output() {
    if (!gMedia.output) gMedia.output = audio::AcquireSharedDevice(audio::PcmFormat(kOutputRate, 2, 16));
    return gMedia.output.get();
}

}  // namespace

//------------------------------------------------------------------------------
// Feeding and events
//------------------------------------------------------------------------------
void Piece::Impl::Post(int32_t code) {
    if (events.size() >= kMaxEvents) events.pop_front();
    Event e;
    e.code = code;
    events.push_back(e);
}

void Piece::Impl::Tick() {
    const Clock::time_point now = Clock::now();
    if (stream || state != PieceState::kRunning) {
        clockMark = now;
        return;
    }
    const double seconds = std::chrono::duration<double>(now - clockMark).count();
    clockMark = now;
    clockCarry += seconds * speed * rate;
    uint64_t due = static_cast<uint64_t>(clockCarry);
    clockCarry -= static_cast<double>(due);
    while (due > 0 && !ended) {
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(due, kBlockFrames));
        const uint32_t got = decoder->Read(block.data(), n);
        clockFrames += got;
        due -= got;
        if (got < n) ended = true;
    }
}

void Piece::Impl::Feed() {
    if (state != PieceState::kRunning) return;
    if (!stream) {
        Tick();
    } else {
        const uint32_t frameBytes = channels * 2u;
        while (!ended) {
            const uint32_t room = stream->Writable() / frameBytes;
            if (room == 0) break;
            const uint32_t n = std::min(room, kBlockFrames);
            const uint32_t got = decoder->Read(block.data(), n);
            if (got > 0) stream->Write(block.data(), got * frameBytes);
            if (got < n) ended = true;
        }
    }
    if (ended && !completed && (!stream || stream->FramesPlayed() >= stream->FramesWritten())) {
        completed = true;
        Post(kEventComplete);
    }
}

void Piece::Impl::ApplyStreamState() {
    if (!stream) return;
    if (StreamRunning()) stream->Play();
    else stream->Pause();
}

namespace {

// Every piece, with the lock held (the feeder's round).
void Feed() {
    for (Piece::Impl* p : gMedia.pieces) p->Feed();
}

}  // namespace

void CloseOutput() {
    std::lock_guard<std::mutex> held(gMedia.lock);
    // The output may stay open for the sound library: pieces still alive let
    // go of their streams and go on silently, by the clock, from where they are.
    for (Piece::Impl* p : gMedia.pieces) {
        if (!p->stream) continue;
        p->clockFrames = p->Heard();
        p->clockCarry = 0;
        p->clockMark = Clock::now();
        p->stream.reset();
    }
    gMedia.output.reset();
}

const char* OutputName() {
    std::lock_guard<std::mutex> held(gMedia.lock);
    return gMedia.output ? gMedia.output->BackendName() : "";
}

//------------------------------------------------------------------------------
// Pieces
//------------------------------------------------------------------------------
std::unique_ptr<Piece> Piece::Open(const std::string& path) {
    std::unique_ptr<Decoder> decoder = IsMidiFile(path) ? OpenMidiFile(path) : OpenSoundFile(path);
    if (!decoder) return nullptr;
    const uint32_t rate = decoder->SampleRate();
    const uint16_t channels = decoder->Channels();
    const audio::WaveFormat format = audio::PcmFormat(rate, channels, 16);
    if (!audio::IsPlayablePcm(format)) return nullptr;

    std::lock_guard<std::mutex> held(gMedia.lock);
    std::unique_ptr<Piece> piece(new Piece);
    piece->impl_ = std::make_unique<Impl>();
    Impl& p = *piece->impl_;
    p.decoder = std::move(decoder);
    p.rate = rate;
    p.channels = channels;
    p.block.resize(std::size_t{kBlockFrames} * channels);
    p.clockMark = Clock::now();
    if (audio::Device* device = Output()) {
        if (!audio::Succeeded(device->CreateStream(format, std::max(rate * kRingSeconds, 4 * kBlockFrames), &p.stream)))
            p.stream.reset();
    }
    gMedia.pieces.push_back(&p);
    gMedia.StartFeeder();
    return piece;
}

Piece::~Piece() {
    if (!impl_) return;
    bool last = false;
    {
        std::lock_guard<std::mutex> held(gMedia.lock);
        auto& list = gMedia.pieces;
        list.erase(std::remove(list.begin(), list.end(), impl_.get()), list.end());
        last = list.empty();
        impl_.reset();   // (its stream goes while the feeder cannot be in it)
    }
    if (last) gMedia.StopFeeder();
}

bool Piece::Run() {
    std::lock_guard<std::mutex> held(gMedia.lock);
    Impl& p = *impl_;
    if (p.state == PieceState::kRunning) return true;
    p.Tick();
    p.state = PieceState::kRunning;
    p.completed = false;
    p.Feed();
    p.ApplyStreamState();
    return true;
}

bool Piece::Pause() {
    std::lock_guard<std::mutex> held(gMedia.lock);
    Impl& p = *impl_;
    p.Tick();
    p.state = PieceState::kPaused;
    p.ApplyStreamState();
    return true;
}

bool Piece::Stop() {
    std::lock_guard<std::mutex> held(gMedia.lock);
    Impl& p = *impl_;
    p.Tick();
    p.state = PieceState::kStopped;
    p.ApplyStreamState();
    return true;
}

PieceState Piece::State() const {
    std::lock_guard<std::mutex> held(gMedia.lock);
    return impl_->state;
}

bool Piece::SeekToStart() {
    std::lock_guard<std::mutex> held(gMedia.lock);
    Impl& p = *impl_;
    p.Tick();
    if (p.stream) {
        p.stream->Flush();
        p.playedAtSeek = p.stream->FramesWritten();
    }
    if (!p.decoder->Rewind()) {
        // Nothing more can be read: the piece stays at its end.
        p.ended = true;
        return false;
    }
    p.ended = false;
    p.completed = false;
    p.clockFrames = 0;
    p.clockCarry = 0;
    p.Feed();
    p.ApplyStreamState();
    return true;
}

bool Piece::SetVolume(int32_t hundredthsOfDb) {
    if (hundredthsOfDb < kVolumeSilent || hundredthsOfDb > kVolumeFull) return false;
    std::lock_guard<std::mutex> held(gMedia.lock);
    Impl& p = *impl_;
    if (p.stream && !audio::Succeeded(p.stream->SetVolume(hundredthsOfDb))) return false;
    p.volume = hundredthsOfDb;
    return true;
}

int32_t Piece::Volume() const {
    std::lock_guard<std::mutex> held(gMedia.lock);
    return impl_->volume;
}

bool Piece::SetRate(double rate) {
    std::lock_guard<std::mutex> held(gMedia.lock);
    Impl& p = *impl_;
    if (!(rate >= 0.0)) return false;
    if (rate > 0.0) {
        const double hz = std::round(rate * p.rate);
        if (hz < audio::kFrequencyMin || hz > audio::kFrequencyMax) return false;
        if (p.stream && !audio::Succeeded(p.stream->SetFrequency(static_cast<uint32_t>(hz)))) return false;
    }
    p.Tick();
    p.speed = rate;
    p.ApplyStreamState();
    return true;
}

double Piece::Rate() const {
    std::lock_guard<std::mutex> held(gMedia.lock);
    return impl_->speed;
}

bool Piece::GetEvent(Event* event) {
    std::lock_guard<std::mutex> held(gMedia.lock);
    Impl& p = *impl_;
    if (p.events.empty() || !event) return false;
    *event = p.events.front();
    p.events.pop_front();
    return true;
}

uint64_t Piece::Impl::Heard() const {
    if (!stream) return clockFrames;
    // Until the mixer has taken a seek, it still reports frames from before.
    const uint64_t played = stream->FramesPlayed();
    return played > playedAtSeek ? played - playedAtSeek : 0;
}

uint64_t Piece::Position() const {
    std::lock_guard<std::mutex> held(gMedia.lock);
    return impl_->Heard();
}

uint32_t Piece::SampleRate() const { return impl_->rate; }

bool Piece::Audible() const {
    std::lock_guard<std::mutex> held(gMedia.lock);
    return impl_->stream != nullptr;
}

}  // namespace orvel::platform::media
