// Orvel platform audio — wave files: the RIFF reader, conversion of
// compressed wave data to PCM, the wave writer and program resources.
//
// The reader walks the chunks of a RIFF WAVE file (or of a wave linked into
// the program) and checks every length against what is left before reading.
// Compressed or float data (ADPCM, mu-law, A-law, GSM 6.10, IEEE float ...)
// is decoded to 16-bit PCM with libsndfile, reading the same bytes.

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if ORVEL_HAVE_SNDFILE
#include <sndfile.h>
#endif

#include "platform/audio/audio.hpp"
#include "platform/system/regular_file.hpp"

namespace orvel::platform::audio {

//------------------------------------------------------------------------------
// Types
//------------------------------------------------------------------------------
// The bytes of a wave file: an open file or memory of a program resource.
struct WaveReader::Source {
    int fd = -1;                          // the file, or -1
    const uint8_t* memory = nullptr;      // the resource, when there is no file
    uint64_t size = 0;                    // bytes

    ~Source() {
        if (fd >= 0) ::close(fd);
    }

    // Read up to count bytes at offset; returns the bytes read.
    uint64_t Read(uint64_t offset, void* out, uint64_t count) const {
        if (offset >= size) return 0;
        count = std::min(count, size - offset);
        if (memory) {
            std::memcpy(out, memory + offset, count);
            return count;
        }
        uint64_t done = 0;
        while (done < count) {
            const ssize_t n = ::pread(fd, static_cast<uint8_t*>(out) + done, count - done,
                                      static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<uint64_t>(n);
        }
        return done;
    }
};

namespace {

//------------------------------------------------------------------------------
// Module state
//------------------------------------------------------------------------------
struct Resource {
    std::string name;        // as registered
    std::string type;        // "WAVE", "WAV" ...
    const uint8_t* data;     // owned by the program
    std::size_t size;
};

std::vector<Resource>& Resources() {
    static std::vector<Resource> resources;   // registered program resources
    return resources;
}

//------------------------------------------------------------------------------
// Internal helpers
//------------------------------------------------------------------------------
uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Dword(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
void PutWord(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void PutDword(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Names compare without case, with "\" and "/" alike.
bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i] == '\\' ? '/' : a[i];
        char y = b[i] == '\\' ? '/' : b[i];
        if (std::tolower(static_cast<unsigned char>(x)) != std::tolower(static_cast<unsigned char>(y))) return false;
    }
    return true;
}

// Find a chunk by id among the chunks in [begin, end); its data offset and
// declared size. Chunks are padded to an even length.
bool FindChunk(const WaveReader::Source& src, uint64_t begin, uint64_t end, const char* id, uint64_t* offset,
               uint32_t* size) {
    uint64_t at = begin;
    while (at + 8 <= end) {
        uint8_t header[8];
        if (src.Read(at, header, 8) != 8) return false;
        const uint32_t length = Dword(header + 4);
        if (std::memcmp(header, id, 4) == 0) {
            *offset = at + 8;
            *size = length;
            return true;
        }
        at += 8 + uint64_t{length} + (length & 1);
    }
    return false;
}

#if ORVEL_HAVE_SNDFILE
// libsndfile reads the wave through these, from the reader's source.
struct VirtualFile {
    const WaveReader::Source* source;
    sf_count_t position;
};

sf_count_t VirtualLength(void* user) { return static_cast<sf_count_t>(static_cast<VirtualFile*>(user)->source->size); }

sf_count_t VirtualSeek(sf_count_t offset, int whence, void* user) {
    auto* f = static_cast<VirtualFile*>(user);
    sf_count_t base = whence == SEEK_CUR ? f->position : whence == SEEK_END ? VirtualLength(user) : 0;
    const sf_count_t target = base + offset;
    if (target < 0) return -1;
    f->position = target;
    return target;
}

sf_count_t VirtualRead(void* out, sf_count_t count, void* user) {
    auto* f = static_cast<VirtualFile*>(user);
    if (count <= 0) return 0;
    const uint64_t n = f->source->Read(static_cast<uint64_t>(f->position), out, static_cast<uint64_t>(count));
    f->position += static_cast<sf_count_t>(n);
    return static_cast<sf_count_t>(n);
}

sf_count_t VirtualWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t VirtualTell(void* user) { return static_cast<VirtualFile*>(user)->position; }
#endif

}  // namespace

//------------------------------------------------------------------------------
// Program resources
//------------------------------------------------------------------------------
void RegisterResource(const std::string& name, const std::string& type, const void* data, std::size_t size) {
    UnregisterResource(name, type);
    Resources().push_back({name, type, static_cast<const uint8_t*>(data), size});
}

void UnregisterResource(const std::string& name, const std::string& type) {
    auto& list = Resources();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const Resource& r) { return SameName(r.name, name) && SameName(r.type, type); }),
               list.end());
}

bool FindResource(const std::string& name, const std::string& type, const uint8_t** data, std::size_t* size) {
    for (const Resource& r : Resources()) {
        if (SameName(r.name, name) && SameName(r.type, type) && r.data) {
            *data = r.data;
            *size = r.size;
            return true;
        }
    }
    return false;
}

//------------------------------------------------------------------------------
// Reader
//------------------------------------------------------------------------------
WaveReader::WaveReader() = default;
WaveReader::~WaveReader() = default;

void WaveReader::Close() {
    source_.reset();
    format_ = WaveFormat{};
    dataOffset_ = 0;
    dataSize_ = 0;
    converted_.clear();
    useConverted_ = false;
}

bool WaveReader::Open(const std::string& name) {
    Close();
    auto src = std::make_unique<Source>();
    uint64_t fileSize = 0;
    const int fd = OpenRegularFile(name, &fileSize);
    if (fd >= 0) {
        src->fd = fd;
        src->size = fileSize;
    } else {
        // No such file: a wave linked into the program under that name.
        const uint8_t* data = nullptr;
        std::size_t size = 0;
        if (!FindResource(name, "WAVE", &data, &size) && !FindResource(name, "WAV", &data, &size)) return false;
        src->memory = data;
        src->size = size;
    }

    // "RIFF" <size> "WAVE", then the chunks inside the RIFF chunk.
    uint8_t riff[12];
    if (src->Read(0, riff, 12) != 12 || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return false;
    const uint64_t end = std::min<uint64_t>(src->size, 8 + uint64_t{Dword(riff + 4)});

    // "fmt ": at least the 16 bytes of the PCM record; other formats carry an
    // extra size and that many bytes, which must lie inside the chunk.
    uint64_t fmtOffset = 0;
    uint32_t fmtSize = 0;
    if (!FindChunk(*src, 12, end, "fmt ", &fmtOffset, &fmtSize) || fmtSize < 16) return false;
    uint8_t record[18];
    if (src->Read(fmtOffset, record, 16) != 16) return false;
    WaveFormat f;
    f.formatTag = Word(record);
    f.channels = Word(record + 2);
    f.samplesPerSec = Dword(record + 4);
    f.avgBytesPerSec = Dword(record + 8);
    f.blockAlign = Word(record + 12);
    f.bitsPerSample = Word(record + 14);
    if (f.formatTag != kFormatPcm && fmtSize >= 18) {
        if (src->Read(fmtOffset + 16, record + 16, 2) != 2) return false;
        const uint16_t extraSize = Word(record + 16);
        if (extraSize > fmtSize - 18) return false;
        f.extra.resize(extraSize);
        if (extraSize && src->Read(fmtOffset + 18, f.extra.data(), extraSize) != extraSize) return false;
    }

    uint64_t dataOffset = 0;
    uint32_t dataSize = 0;
    if (!FindChunk(*src, 12, end, "data", &dataOffset, &dataSize)) return false;

    source_ = std::move(src);
    format_ = std::move(f);
    dataOffset_ = dataOffset;
    // A data chunk that claims more than the file holds ends with the file:
    // nothing is ever sized by a length the bytes present cannot fill.
    dataSize_ = static_cast<uint32_t>(std::min<uint64_t>(dataSize, source_->size - std::min(dataOffset, source_->size)));
    return true;
}

uint32_t WaveReader::Read(uint32_t offset, uint8_t* out, uint32_t count) const {
    if (offset >= dataSize_ || !out) return 0;
    count = std::min(count, dataSize_ - offset);
    if (useConverted_) {
        std::memcpy(out, converted_.data() + offset, count);
        return count;
    }
    if (!source_) return 0;
    return static_cast<uint32_t>(source_->Read(dataOffset_ + offset, out, count));
}

// 24- and 32-bit integer PCM to 16 bits: each sample keeps its two most
// significant bytes (samples are little-endian, so the last two).
bool WaveReader::NarrowPcm() {
    const uint32_t bytes = format_.bitsPerSample / 8;
    if (format_.channels == 0 || format_.blockAlign != format_.channels * bytes) return false;
    const uint32_t samples = dataSize_ / bytes;
    if (uint64_t{samples} * 2 > kMaxBufferBytes) return false;
    std::vector<uint8_t> pcm(static_cast<std::size_t>(samples) * 2);
    constexpr uint32_t kChunkSamples = 16384;
    std::vector<uint8_t> chunk(static_cast<std::size_t>(kChunkSamples) * bytes);
    uint32_t done = 0;
    while (done < samples) {
        const uint32_t want = std::min(kChunkSamples, samples - done);
        const uint32_t got = Read(done * bytes, chunk.data(), want * bytes) / bytes;
        if (got == 0) break;
        for (uint32_t i = 0; i < got; ++i) {
            pcm[(done + i) * std::size_t{2}] = chunk[i * std::size_t{bytes} + bytes - 2];
            pcm[(done + i) * std::size_t{2} + 1] = chunk[i * std::size_t{bytes} + bytes - 1];
        }
        done += got;
    }
    if (done == 0) return false;
    pcm.resize(static_cast<std::size_t>(done - done % format_.channels) * 2);
    converted_ = std::move(pcm);
    format_ = PcmFormat(format_.samplesPerSec, format_.channels, 16);
    dataSize_ = static_cast<uint32_t>(converted_.size());
    useConverted_ = true;
    source_.reset();
    return !converted_.empty();
}

bool WaveReader::ConvertToPcm() {
    if (!source_) return false;
    if (format_.formatTag == kFormatPcm) {
        if (format_.bitsPerSample == 8 || format_.bitsPerSample == 16) return true;
        return (format_.bitsPerSample == 24 || format_.bitsPerSample == 32) && NarrowPcm();
    }
#if ORVEL_HAVE_SNDFILE
    VirtualFile file{source_.get(), 0};
    SF_VIRTUAL_IO io{&VirtualLength, &VirtualSeek, &VirtualRead, &VirtualWrite, &VirtualTell};
    SF_INFO info{};
    SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &file);
    if (!sf) {
        std::printf("Wave conversion failed: %s\n", sf_strerror(nullptr));
        return false;
    }
    const uint64_t frameBytes = uint64_t{2} * static_cast<uint64_t>(std::max(info.channels, 0));
    if (info.channels <= 0 || info.channels > 0xFFFF || info.samplerate <= 0 || info.frames < 0 ||
        static_cast<uint64_t>(info.frames) * frameBytes > kMaxBufferBytes) {
        std::printf("Wave conversion failed: unsupported shape or too long\n");
        sf_close(sf);
        return false;
    }
    std::vector<uint8_t> pcm;
    try {
        pcm.resize(static_cast<std::size_t>(info.frames * frameBytes));
    } catch (const std::bad_alloc&) {
        std::printf("Wave conversion failed: out of memory\n");
        sf_close(sf);
        return false;
    }
    const sf_count_t got = sf_readf_short(sf, reinterpret_cast<short*>(pcm.data()), info.frames);
    sf_close(sf);
    if (got <= 0) {
        std::printf("Wave conversion failed: no samples decoded\n");
        return false;
    }
    pcm.resize(static_cast<std::size_t>(got) * frameBytes);
    converted_ = std::move(pcm);
    format_ = PcmFormat(static_cast<uint32_t>(info.samplerate), static_cast<uint16_t>(info.channels), 16);
    dataSize_ = static_cast<uint32_t>(converted_.size());
    useConverted_ = true;
    source_.reset();
    return true;
#else
    std::printf("Wave conversion failed: this build has no decoder for format %u\n", format_.formatTag);
    return false;
#endif
}

//------------------------------------------------------------------------------
// Writer
//------------------------------------------------------------------------------
bool WriteWaveFile(const std::string& path, const WaveFormat& format, const uint8_t* data, uint32_t size) {
    if ((!data && size) || size > 0xFFFFFFFFu - 36) return false;
    uint8_t header[44];
    std::memcpy(header, "RIFF", 4);
    PutDword(header + 4, size + 36);
    std::memcpy(header + 8, "WAVE", 4);
    std::memcpy(header + 12, "fmt ", 4);
    PutDword(header + 16, 16);
    PutWord(header + 20, format.formatTag);
    PutWord(header + 22, format.channels);
    PutDword(header + 24, format.samplesPerSec);
    PutDword(header + 28, format.avgBytesPerSec);
    PutWord(header + 32, format.blockAlign);
    PutWord(header + 34, format.bitsPerSample);
    std::memcpy(header + 36, "data", 4);
    PutDword(header + 40, size);

    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    auto writeAll = [fd](const uint8_t* p, uint64_t n) {
        while (n > 0) {
            const ssize_t w = ::write(fd, p, n);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            p += w;
            n -= static_cast<uint64_t>(w);
        }
        return true;
    };
    bool ok = writeAll(header, sizeof header) && writeAll(data, size);
    if (::close(fd) != 0) ok = false;
    return ok;
}

}  // namespace orvel::platform::audio
