// Orvel sounds — the device, the sound table, loading, cloning, deleting and
// the per-frame update.
//
// Loading reads a wave file (or a wave linked into the program), converts
// compressed data to PCM and fills one device buffer; 3D sounds must be mono.
// Update keeps each looping sound's loop window, notices one-shot sounds that
// have finished and commits the deferred 3D settings every second frame.

#include <cctype>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "common/decoded_media.hpp"
#include "sound/sound_internal.hpp"

#include <orvel/sound.hpp>

namespace orvel::sound {

SoundState gSound;

namespace {

//------------------------------------------------------------------------------
// Internal helpers
//------------------------------------------------------------------------------
void Progress(int32_t code) { core::GetCoreData()->progressCode = code; }

bool EndsWithOgg(const std::string& name) {
    if (name.size() < 4) return false;
    const char* tail = name.c_str() + name.size() - 4;
    return tail[0] == '.' && std::tolower(static_cast<unsigned char>(tail[1])) == 'o' &&
           std::tolower(static_cast<unsigned char>(tail[2])) == 'g' &&
           std::tolower(static_cast<unsigned char>(tail[3])) == 'g';
}

void FreeAll() {
    gSound.sounds.ForEach([](int32_t number, SoundEntry*) { FreeEntry(number); });
}

}  // namespace

//------------------------------------------------------------------------------
// Buffers of one wave
//------------------------------------------------------------------------------
void CSound::Stop() {
    for (auto& b : buffers) b->Stop();
}

void CSound::Reset() {
    for (auto& b : buffers) b->SetCurrentPosition(0);
}

audio::Buffer3D* CSound::Get3D(std::size_t i) const {
    audio::Buffer* b = Get(i);
    return b ? b->Query3D() : nullptr;
}

void CSound::Play(uint32_t /*priority*/, uint32_t flags) {
    if (buffers.empty()) return;
    audio::Buffer* chosen = nullptr;
    for (auto& b : buffers) {
        uint32_t status = 0;
        b->GetStatus(&status);
        if (!(status & audio::kStatusPlaying)) {
            chosen = b.get();
            break;
        }
    }
    if (!chosen) chosen = buffers[static_cast<std::size_t>(std::rand()) % buffers.size()].get();
    chosen->Play(flags);
}

//------------------------------------------------------------------------------
// Device
//------------------------------------------------------------------------------
bool SoundDevice::Initialise() {
    Release();
    device = audio::AcquireSharedDevice(audio::PcmFormat(22050, 2, 16));
    if (!device) return false;
    initialised = true;
    return true;
}

void SoundDevice::Release() {
    device.reset();
    initialised = false;
}

audio::Result SoundDevice::Create(const std::string& fileName, uint32_t flags, int count,
                                  std::unique_ptr<CSound>* out) {
    out->reset();
    if (!device) return audio::Result::kFailed;
    audio::WaveReader reader;
    if (!reader.Open(fileName) || reader.DataSize() == 0) return audio::Result::kFailed;
    if (!reader.ConvertToPcm()) return audio::Result::kFailed;   // compressed or wide samples to 16-bit PCM
    const uint32_t size = reader.DataSize();

    auto sound = std::make_unique<CSound>();
    std::unique_ptr<audio::Buffer> first;
    audio::Result r = device->CreateBuffer(flags, reader.Format(), size, &first);
    if (!audio::Succeeded(r)) return r;
    // Fill from the reader; what the file lacks stays silent.
    std::vector<uint8_t> chunk(64 * 1024);
    for (uint32_t at = 0; at < size;) {
        const uint32_t n = reader.Read(at, chunk.data(), static_cast<uint32_t>(chunk.size()));
        if (n == 0) break;
        first->Write(at, chunk.data(), n);
        at += n;
    }
    sound->buffers.push_back(std::move(first));
    for (int i = 1; i < count; ++i) {
        std::unique_ptr<audio::Buffer> copy;
        r = device->DuplicateBuffer(*sound->buffers[0], &copy);
        if (!audio::Succeeded(r)) return r;
        sound->buffers.push_back(std::move(copy));
    }
    sound->bufferSize = size;
    sound->format = reader.Format();
    sound->Reset();
    *out = std::move(sound);
    return audio::Result::kOk;
}

//------------------------------------------------------------------------------
// Checks and the table
//------------------------------------------------------------------------------
bool Ready() { return gSound.device && gSound.device->initialised; }

bool CheckNumber(int number) { return NumberInRange(number, kNumbers, core::SetError); }

SoundEntry* CheckedEntry(int number) { return CheckedRecord(gSound.sounds, number, kNumbers, core::SetError); }

void FreeEntry(int number) {
    SoundEntry* e = gSound.sounds.Find(number);
    if (!e) return;
    e->buffer3d = nullptr;
    delete e->buffers;
    if (!e->recordingFile.empty()) ::unlink(e->recordingFile.c_str());
    delete e;
    gSound.sounds.Remove(number);
}

//------------------------------------------------------------------------------
// Loading
//------------------------------------------------------------------------------
void Load(const char* fileName, int number, bool is3d) {
    Progress(kProgressEntry);
    if (!Ready()) return;
    if (!CheckNumber(number)) return;
    if (gSound.sounds.Contains(number)) {
        core::SetError(kErrorInUse);
        return;
    }
    Progress(kProgressBeforeAdd);
    auto* entry = new SoundEntry{};
    entry->is3d = is3d ? 1 : 0;
    gSound.sounds.Add(number, entry);
    Progress(kProgressAdded);

    auto fail = [number] {
        FreeEntry(number);
        core::SetError(kErrorLoad);
    };
    Progress(kProgressNameTest);
    if (!fileName || !*fileName) return fail();

    // The media folder first; the file may be descrambled for the read.
    const DecodedMedia media(fileName);
    const std::string& path = media.path();

    Progress(kProgressFreeBuffers);
    delete entry->buffers;
    entry->buffers = nullptr;
    if (EndsWithOgg(path)) return fail();   // Ogg data is not decoded by the sound library

    Progress(kProgressOpenFile);
    audio::WaveReader probe;
    if (!probe.Open(path)) return fail();
    Progress(kProgressFormatRead);
    if (probe.Format().channels > 1 && is3d) return fail();   // 3D sounds must be mono
    probe.Close();

    // (Compressed data is converted while the buffers are made; a 3D buffer
    // refuses data that turns out to have more than one channel.)
    Progress(kProgressCreateBuffers);
    const uint32_t flags = is3d ? (audio::kBufferCtrl3D | audio::kBufferCtrlFrequency | audio::kBufferCtrlVolume)
                                : (audio::kBufferCtrlFrequency | audio::kBufferCtrlPan | audio::kBufferCtrlVolume);
    std::unique_ptr<CSound> sound;
    if (!audio::Succeeded(gSound.device->Create(path, flags, 1, &sound))) return fail();
    entry->buffers = sound.release();
    Progress(kProgressBuffersMade);
    entry->volume = 100;

    if (is3d) {
        Progress(kProgress3DQuery);
        entry->buffer3d = entry->buffers->Get3D(0);
        if (entry->buffer3d) {
            Progress(kProgressParameterCopy);
            audio::Buffer3DParams params;
            entry->buffer3d->GetAllParameters(&params);
            entry->buffer3d->SetAllParameters(params, audio::Apply::kDeferred);
        }
    }
    Progress(kProgressWaveDone);
}

//------------------------------------------------------------------------------
// Library entry points
//------------------------------------------------------------------------------
bool Constructor() {
    FreeAll();
    gSound.recorder.reset();
    gSound.device = std::make_unique<SoundDevice>();
    gSound.listener = nullptr;
    gSound.listenerX = gSound.listenerY = gSound.listenerZ = 0;
    gSound.angleX = gSound.angleY = gSound.angleZ = 0;
    gSound.frameCounter = 0;
    gSound.recordingNumber = 0;
    if (!gSound.device->Initialise()) return true;   // no output: every command is silent

    audio::Listener* l = gSound.device->device->GetListener();
    gSound.listener = l;
    const auto deferred = audio::Apply::kDeferred;
    l->SetDistanceFactor(1.0f, deferred);
    l->SetPosition({0, 0, 0}, deferred);
    l->SetOrientation({0, 0, 1}, {0, 1, 0}, deferred);
    l->SetRolloffFactor(1.0f, deferred);
    l->SetVelocity({0, 0, 0}, deferred);
    l->SetDopplerFactor(1.0f, deferred);
    return true;
}

void Destructor() {
    FreeAll();
    // The temporary folder goes too when nothing else (another program of
    // this user) has files in it.
    if (!gSound.tempFolder.empty()) ::rmdir(gSound.tempFolder.c_str());
    gSound.tempFolder.clear();
    gSound.recorder.reset();
    gSound.listener = nullptr;
    if (gSound.device) gSound.device->Release();
    gSound.device.reset();
}

// Runtime errors go through core::SetError, which writes the shared record.
void SetErrorHandler(ErrorRecord*) {}

void PassCoreData(CoreData*) {}

void Update() {
    if (!Ready()) return;
    gSound.sounds.ForEach([](int32_t, SoundEntry* e) {
        audio::Buffer* b = e->buffers ? e->buffers->Get(0) : nullptr;
        // A paused sound keeps its playing flag: its buffer is only held.
        if (!b || !e->playing || e->paused) return;
        if (e->looping) {
            if (e->loopStart == kNotSet) return;
            uint32_t cursor = 0;
            if (!audio::Succeeded(b->GetCurrentPosition(&cursor))) return;
            if (cursor < e->loopStart) b->SetCurrentPosition(e->loopStart);
            if (cursor > e->loopEnd) b->SetCurrentPosition(e->loopStart);
        } else {
            uint32_t status = 0;
            if (audio::Succeeded(b->GetStatus(&status)) && !(status & audio::kStatusPlaying)) e->playing = 0;
        }
    });
    if (gSound.listener) {
        if (++gSound.frameCounter > 1) {
            gSound.listener->CommitDeferredSettings();
            gSound.frameCounter = 0;
        }
    }
}

extern const core::LibraryEntries kEntries = {
    &Constructor, &Destructor, &SetErrorHandler, &PassCoreData, &Update, nullptr,
};

}  // namespace orvel::sound

//------------------------------------------------------------------------------
// Commands: loading, cloning, deleting
//------------------------------------------------------------------------------
namespace orvel {

using namespace sound;

void LoadSound(StringArg fileName, int number) { Load(fileName, number, false); }

void Load3DSound(StringArg fileName, int number) { Load(fileName, number, true); }

void CloneSound(int destination, int source) {
    if (!Ready()) return;
    SoundEntry* from = CheckedEntry(source);
    if (!from) return;
    if (!CheckNumber(destination)) return;
    if (gSound.sounds.Contains(destination)) {
        core::SetError(kErrorInUse);
        return;
    }
    auto* entry = new SoundEntry(*from);
    entry->buffers = nullptr;
    entry->buffer3d = nullptr;
    entry->recorded = 0;   // the recording's file stays the source's
    entry->recordingFile.clear();
    gSound.sounds.Add(destination, entry);
    entry = gSound.sounds.Find(destination);
    if (!entry) {
        core::SetError(kErrorClone);
        return;
    }
    auto clone = std::make_unique<CSound>();
    // Duplicating stops the source, so neither sound is playing afterwards,
    // and the flags say so.
    from->playing = from->looping = from->paused = 0;
    entry->playing = entry->looping = entry->paused = 0;
    if (from->buffers) {
        from->buffers->Stop();
        clone->bufferSize = from->buffers->bufferSize;
        clone->format = from->buffers->format;
        audio::Device* device = gSound.device->device.get();
        for (std::size_t i = 0; i < from->buffers->buffers.size(); ++i) {
            const audio::Buffer& original = i == 0 ? *from->buffers->buffers[0] : *clone->buffers[0];
            std::unique_ptr<audio::Buffer> copy;
            if (!audio::Succeeded(device->DuplicateBuffer(original, &copy))) {
                clone->buffers.clear();   // the clone keeps no buffers at all
                break;
            }
            clone->buffers.push_back(std::move(copy));
        }
    }
    clone->duplicate = true;
    entry->buffers = clone.release();
    if (entry->is3d) entry->buffer3d = entry->buffers->Get3D(0);
}

void DeleteSound(int number) {
    if (!Ready()) return;
    if (!CheckedEntry(number)) return;
    FreeEntry(number);
}

}  // namespace orvel
