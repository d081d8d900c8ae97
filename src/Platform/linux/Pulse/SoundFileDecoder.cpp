/*
 * Decodes sound files through libsndfile, which is loaded on first use. Input comes either from
 * the descriptor of a checked regular file or from bytes held in memory behind virtual I/O
 * callbacks. Both paths take the channel count and rate from the file's info and pass through
 * checked, which keeps only an open file the server can stream. read pulls interleaved float
 * frames and cleans their values in place.
 */
#include "Platform/linux/Pulse/SoundFileDecoder.h"

#include "Base/SharedLibrary.h"
#include "Platform/ClipPlayer.h"

#include <pulse/sample.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk {

namespace {

// libsndfile and its codecs are loaded when the first sound file is read (a lock sound, a sound
// picked in Settings), not at start.
struct SndFile : LibraryTable {
    using LibraryTable::LibraryTable;
    Function<decltype(sf_open_fd)> openFd{this, "sf_open_fd"};
    Function<decltype(sf_open_virtual)> openVirtual{this, "sf_open_virtual"};
    Function<decltype(sf_readf_float)> readFrames{this, "sf_readf_float"};
    Function<decltype(sf_close)> close{this, "sf_close"};
};

const SndFile *sndFile() { return loadedLibrary<SndFile>({"libsndfile.so.1"}); }

}  // namespace

struct SoundFileDecoder::Memory {
    std::string bytes;
    sf_count_t position = 0;

    static sf_count_t length(void *self) { return sf_count_t(static_cast<Memory *>(self)->bytes.size()); }
    // Seeks from the start, the current position or the end as whence says, and refuses targets
    // outside [0, size]; e.g. SEEK_END with -4 on 100 bytes gives 96.
    static sf_count_t seek(sf_count_t offset, int whence, void *self)
    {
        auto *m = static_cast<Memory *>(self);
        sf_count_t base = whence == SEEK_CUR ? m->position : whence == SEEK_END ? sf_count_t(m->bytes.size()) : 0;
        const sf_count_t target = base + offset;
        if (target < 0 || target > sf_count_t(m->bytes.size()))
            return -1;
        m->position = target;
        return m->position;
    }
    // Copies at most what is left after the position; a negative count reads nothing.
    static sf_count_t read(void *out, sf_count_t count, void *self)
    {
        auto *m = static_cast<Memory *>(self);
        const sf_count_t n = std::clamp<sf_count_t>(sf_count_t(m->bytes.size()) - m->position, 0, std::max<sf_count_t>(count, 0));
        std::memcpy(out, m->bytes.data() + m->position, size_t(n));
        m->position += n;
        return n;
    }
    // Files are opened read-only, so writes take nothing.
    static sf_count_t write(const void *, sf_count_t, void *) { return 0; }
    static sf_count_t tell(void *self) { return static_cast<Memory *>(self)->position; }
};

// Closing runs in the body, before memory_ is destroyed, so libsndfile can still reach the bytes
// it reads through Memory.
SoundFileDecoder::~SoundFileDecoder()
{
    if (file_)
        sndFile()->close(static_cast<SNDFILE *>(file_));
}

bool SoundFileDecoder::isStreamable(int channels, int rate)
{
    if (channels < 1 || channels > 8 || rate <= 0)
        return false;
    // What the sound server takes as a float stream's rate (pa_sample_spec_valid's limit).
    return unsigned(rate) <= PA_RATE_MAX;
}

std::unique_ptr<SoundFileDecoder> SoundFileDecoder::checked(std::unique_ptr<SoundFileDecoder> decoder)
{
    if (!decoder->file_ || !isStreamable(decoder->channels_, decoder->rate_))
        return nullptr;
    return decoder;
}

std::unique_ptr<SoundFileDecoder> SoundFileDecoder::open(const std::string &path)
{
    const SndFile *library = sndFile();
    // Relative paths are refused.
    if (!library || path.empty() || path.front() != '/')
        return nullptr;
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    // O_NONBLOCK keeps the open from waiting on a FIFO; O_CLOEXEC keeps the descriptor out of
    // child processes.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return nullptr;
    // Something else may stand there now than what stat saw.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    std::unique_ptr<SoundFileDecoder> decoder(new SoundFileDecoder);
    SF_INFO info{};
    // SF_TRUE hands the descriptor to libsndfile, which closes it together with the file.
    decoder->file_ = library->openFd(fd, SFM_READ, &info, SF_TRUE);
    if (!decoder->file_)
        return nullptr;  // sf_open_fd closed the descriptor
    decoder->channels_ = info.channels;
    decoder->rate_ = info.samplerate;
    return checked(std::move(decoder));
}

std::unique_ptr<SoundFileDecoder> SoundFileDecoder::fromBytes(std::string bytes)
{
    const SndFile *library = sndFile();
    if (!library)
        return nullptr;
    std::unique_ptr<SoundFileDecoder> decoder(new SoundFileDecoder);
    decoder->memory_ = std::make_unique<Memory>();
    decoder->memory_->bytes = std::move(bytes);
    // Static because the callbacks hold no state; each decoder's Memory arrives as user data.
    static SF_VIRTUAL_IO io{&Memory::length, &Memory::seek, &Memory::read, &Memory::write, &Memory::tell};
    SF_INFO info{};
    // A failed open leaves file_ null, which checked rejects.
    decoder->file_ = library->openVirtual(&io, SFM_READ, &info, decoder->memory_.get());
    decoder->channels_ = info.channels;
    decoder->rate_ = info.samplerate;
    return checked(std::move(decoder));
}

size_t SoundFileDecoder::read(float *out, size_t frames)
{
    if (!file_ || frames == 0)
        return 0;
    const sf_count_t got = sndFile()->readFrames(static_cast<SNDFILE *>(file_), out, sf_count_t(frames));
    // An error and the end both read as zero frames.
    if (got <= 0)
        return 0;
    const size_t samples = size_t(got) * size_t(channels_);
    for (size_t i = 0; i < samples; ++i) {
        const float v = out[i];
        // NaN becomes silence, and anything beyond full scale is clipped, e.g. 1.7 becomes 1.0.
        out[i] = std::isnan(v) ? 0.0f : std::clamp(v, -1.0f, 1.0f);
    }
    return size_t(got);
}

// Checks a path by opening a decoder and closing it at once.
bool isReadableSoundFile(const std::string &path) { return SoundFileDecoder::open(path) != nullptr; }

}  // namespace vesk
