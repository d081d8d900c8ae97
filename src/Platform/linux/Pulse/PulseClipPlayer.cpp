/*
 * Plays 16-bit PCM WAV clips and decoded sound files on a PulseAudio server from a threaded main
 * loop that starts at the first play. Each public call decodes or opens on the caller's thread,
 * takes the loop's lock and hands a closure to whenReady, which runs it at once or queues it until
 * the context reports ready. Each named clip keeps one stream that is flushed, rewritten and
 * uncorked on every play, then corked by a timer once it has played out. A file gets a fresh
 * stream that the write callback fills from its decoder, and a timer drops that stream after the
 * last block. A failed context is torn down from a deferred event, and the next play connects
 * again.
 */
#include "Platform/linux/Pulse/PulseClipPlayer.h"

#include "Platform/InstalledService.h"
#include "Platform/linux/Pulse/PulseLibrary.h"
#include "Platform/linux/Pulse/SoundFileDecoder.h"

#include <QtEndian>

#include <functional>
#include <map>
#include <vector>

namespace vesk {

namespace {

// How long after a clip's end its stream is corked: the server's latency, with room to spare.
constexpr pa_usec_t corkMargin = 500 * PA_USEC_PER_MSEC;

// The PCM part of a 16-bit WAV clip, with its format; empty when it is not one.
struct Pcm {
    pa_sample_spec spec{PA_SAMPLE_S16LE, 0, 0};
    QByteArray data;
};

// Walks the RIFF chunks from offset 12, just past the RIFF/WAVE header, looking for the fmt and
// data chunks. Only format code 1 (PCM) with 16 bits per sample is taken. The channel count and
// rate come from the fmt body at offsets 2 and 4.
Pcm pcmOf(const QByteArray &wav)
{
    Pcm pcm;
    // 44 bytes is the smallest canonical WAV with a fmt and a data chunk.
    if (wav.size() < 44 || !wav.startsWith("RIFF") || wav.mid(8, 4) != "WAVE")
        return pcm;
    const auto *bytes = reinterpret_cast<const uchar *>(wav.constData());
    int at = 12;
    while (at + 8 <= wav.size()) {
        const QByteArray id = wav.mid(at, 4);
        const auto size = qFromLittleEndian<quint32>(bytes + at + 4);
        const int body = at + 8;
        if (id == "fmt " && size >= 16 && body + 16 <= wav.size()) {
            if (qFromLittleEndian<quint16>(bytes + body) != 1 || qFromLittleEndian<quint16>(bytes + body + 14) != 16)
                return {};
            pcm.spec.channels = uint8_t(qFromLittleEndian<quint16>(bytes + body + 2));
            pcm.spec.rate = qFromLittleEndian<quint32>(bytes + body + 4);
        } else if (id == "data") {
            // The data chunk's stated size is used only up to the bytes actually present, so a
            // truncated file gives its shorter remainder.
            pcm.data = wav.mid(body, int(std::min<qint64>(size, wav.size() - body)));
            break;
        }
        // Chunks are padded to an even length, so an odd size skips one more byte; e.g. size 5 at
        // offset 12 moves on to 12 + 8 + 6 = 26.
        at = body + int(size + (size & 1));
    }
    const PulseLibrary *library = pulseLibrary();  // without it no clip is playable
    // sample_spec_valid rejects zero channels or a zero rate, which is what the spec still holds
    // when data came before any fmt chunk.
    if (!library || !library->sample_spec_valid(&pcm.spec) || pcm.data.isEmpty())
        return {};
    return pcm;
}

// Builds a channel map for the count, falling back to the WAVEEX mapping when the default mapping
// has none for that many channels.
pa_channel_map channelMap(int channels)
{
    pa_channel_map map;
    if (!pulse().channel_map_init_auto(&map, unsigned(channels), PA_CHANNEL_MAP_DEFAULT))
        pulse().channel_map_init_auto(&map, unsigned(channels), PA_CHANNEL_MAP_WAVEEX);
    return map;
}

}  // namespace

// Everything the loop's thread touches; the main thread holds the loop's lock around its calls.
struct PulseClipPlayer::Loop {
    pa_threaded_mainloop *mainloop = nullptr;
    pa_context *ctx = nullptr;
    // Set when the context reaches READY and cleared with the context; plays queue until then.
    bool ready = false;
    std::vector<std::function<void()>> pending;  // plays waiting for the connection

    // One kept stream per clip name; its pcm and gain are taken when the stream is made and stay
    // as long as it lives.
    struct Clip {
        pa_stream *stream = nullptr;
        Pcm pcm;
        double gain = 1;
        bool wanted = false;      // play as soon as the stream is ready
        pa_time_event *cork = nullptr;
    };
    // Keyed by the name given to playClip, so replays of one name share a stream and cut each
    // other off.
    std::map<std::string, Clip> clips;

    // The one sound file that plays; a new file drops the one before.
    struct File {
        pa_stream *stream = nullptr;
        std::unique_ptr<SoundFileDecoder> decoder;
        // Set once the decoder has no more frames, so later write requests are ignored.
        bool ended = false;
        pa_time_event *end = nullptr;  // when the played-out stream goes
    } file;

    // Scoped lock of the threaded main loop, taken by the public calls before they touch Loop
    // state.
    struct Locker {
        pa_threaded_mainloop *m;
        explicit Locker(pa_threaded_mainloop *m) : m(m) { pulse().threaded_mainloop_lock(m); }
        ~Locker() { pulse().threaded_mainloop_unlock(m); }
    };

    // The loop's thread is stopped first, so no callback runs while the context and streams are
    // freed.
    ~Loop()
    {
        if (!mainloop)
            return;
        pulse().threaded_mainloop_stop(mainloop);
        dropContext();
        pulse().threaded_mainloop_free(mainloop);
    }

    // A running loop is kept; one that fails to start is freed, so the next play tries again.
    bool start()
    {
        if (mainloop)
            return true;
        if (!pulseLibrary())
            return false;
        mainloop = pulse().threaded_mainloop_new();
        if (!mainloop)
            return false;
        pulse().threaded_mainloop_set_name(mainloop, "vesk-sounds");
        if (pulse().threaded_mainloop_start(mainloop) < 0) {
            pulse().threaded_mainloop_free(mainloop);
            mainloop = nullptr;
            return false;
        }
        return true;
    }

    // Callbacks are cleared before disconnecting so no state or write callback reaches Loop for a
    // stream it has let go; the caller's pointer is nulled.
    static void dropStream(pa_stream *&stream)
    {
        if (!stream)
            return;
        pulse().stream_set_state_callback(stream, nullptr, nullptr);
        pulse().stream_set_write_callback(stream, nullptr, nullptr);
        pulse().stream_disconnect(stream);
        pulse().stream_unref(stream);
        stream = nullptr;
    }

    // Frees the end timer, the stream and the decoder, and resets ended; it runs before each new
    // file and when a file's end timer fires.
    void dropFile()
    {
        if (file.end) {
            pulse().threaded_mainloop_get_api(mainloop)->time_free(file.end);
            file.end = nullptr;
        }
        dropStream(file.stream);
        file.decoder.reset();
        file.ended = false;
    }

    // Tears down in order: cork timers and clip streams, then the file, then queued plays, then
    // the context, so nothing left refers to the context being freed.
    void dropContext()
    {
        pa_mainloop_api *api = pulse().threaded_mainloop_get_api(mainloop);
        for (auto &[name, clip] : clips) {
            if (clip.cork)
                api->time_free(clip.cork);
            dropStream(clip.stream);
        }
        clips.clear();
        dropFile();
        pending.clear();
        ready = false;
        if (ctx) {
            pulse().context_set_state_callback(ctx, nullptr, nullptr);
            pulse().context_disconnect(ctx);
            pulse().context_unref(ctx);
            ctx = nullptr;
        }
    }

    // With the lock held: runs `play` now, or once the connection is up (never without a server).
    void whenReady(std::function<void()> play)
    {
        // A context that exists but is not ready yet only gets the play added to its queue.
        if (ctx && ready) {
            play();
            return;
        }
        pending.push_back(std::move(play));
        if (ctx)
            return;
        // The first play with no context creates one named for the application; its state callback
        // drains the queue.
        pa_proplist *props = pulse().proplist_new();
        pulse().proplist_sets(props, PA_PROP_APPLICATION_NAME, "Vesk");
        pulse().proplist_sets(props, PA_PROP_APPLICATION_ID, "vesk");
        ctx = pulse().context_new_with_proplist(pulse().threaded_mainloop_get_api(mainloop), "Vesk", props);
        pulse().proplist_free(props);
        if (!ctx) {
            // A context that cannot be made drops the queued plays rather than holding them.
            pending.clear();
            return;
        }
        pulse().context_set_state_callback(ctx, &Loop::contextState, this);
        // With NOAUTOSPAWN no server is started when none runs; a failed connect clears the queue
        // through dropContext.
        if (pulse().context_connect(ctx, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            dropContext();
    }

    static void contextState(pa_context *c, void *userdata)
    {
        auto *self = static_cast<Loop *>(userdata);
        switch (pulse().context_get_state(c)) {
        case PA_CONTEXT_READY: {
            self->ready = true;
            // The queue is moved out before the plays run, and cleared so the moved-from vector is
            // surely empty.
            auto plays = std::move(self->pending);
            self->pending.clear();
            for (auto &play : plays)
                play();
            break;
        }
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED: {
            // Silent; the next play connects again. Not from inside the context's own callback.
            pa_mainloop_api *api = pulse().threaded_mainloop_get_api(self->mainloop);
            api->defer_new(api, &Loop::dropLater, self);
            break;
        }
        default: break;
        }
    }

    // Runs on the loop's thread after the state callback has returned. It drops the context only
    // if it is still failed or terminated, so a context made since is kept.
    static void dropLater(pa_mainloop_api *api, pa_defer_event *event, void *userdata)
    {
        api->defer_free(event);
        auto *self = static_cast<Loop *>(userdata);
        if (self->ctx) {
            const auto state = pulse().context_get_state(self->ctx);
            if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED)
                self->dropContext();
        }
    }

    // Each stream carries the event media role and a channel map for its channel count.
    pa_stream *newStream(const char *name, const pa_sample_spec &spec)
    {
        pa_proplist *props = pulse().proplist_new();
        pulse().proplist_sets(props, PA_PROP_MEDIA_ROLE, "event");
        const pa_channel_map map = channelMap(spec.channels);
        pa_stream *stream = pulse().stream_new_with_proplist(ctx, name, &spec, &map, props);
        pulse().proplist_free(props);
        return stream;
    }

    // ---- Clips ----

    void playClip(const std::string &name, Pcm pcm, double gain)
    {
        // operator[] creates an empty entry the first time a name is played.
        Clip &clip = clips[name];
        if (clip.stream) {
            const auto state = pulse().stream_get_state(clip.stream);
            // A dead stream is replaced; a live one keeps its first pcm and gain, and the ones
            // passed here are not used.
            if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)
                dropStream(clip.stream);
        }
        // wanted makes clipState write the clip once the stream turns ready, whether it is new or
        // still connecting.
        clip.wanted = true;
        if (!clip.stream) {
            clip.pcm = std::move(pcm);
            clip.gain = gain;
            const std::string title = "Vesk " + name + " sound";
            clip.stream = newStream(title.c_str(), clip.pcm.spec);
            if (!clip.stream)
                return;
            pulse().stream_set_state_callback(clip.stream, &Loop::clipState, this);
            pa_buffer_attr attr{};
            attr.maxlength = uint32_t(-1);
            // The target buffer is the whole clip so it goes out in one write; e.g. one second of
            // 44100 Hz stereo gives 176400 bytes.
            attr.tlength = uint32_t(clip.pcm.data.size());
            attr.prebuf = 0;  // start as soon as the clip is written
            attr.minreq = uint32_t(-1);
            attr.fragsize = uint32_t(-1);
            pa_cvolume volume;
            // The gain becomes the stream's volume, the same on every channel, converted from a
            // linear factor.
            pulse().cvolume_set(&volume, clip.pcm.spec.channels, pulse().sw_volume_from_linear(clip.gain));
            if (pulse().stream_connect_playback(clip.stream, nullptr, &attr, PA_STREAM_NOFLAGS, &volume, nullptr) < 0)
                dropStream(clip.stream);
            return;  // written when the stream is ready
        }
        // A stream still connecting is left to clipState, which writes because wanted is set.
        if (pulse().stream_get_state(clip.stream) == PA_STREAM_READY)
            write(clip);
    }

    // Finds the clip by its stream pointer and writes it when the stream turns ready with a play
    // waiting.
    static void clipState(pa_stream *stream, void *userdata)
    {
        auto *self = static_cast<Loop *>(userdata);
        for (auto &[name, clip] : self->clips) {
            if (clip.stream != stream)
                continue;
            const auto state = pulse().stream_get_state(stream);
            if (state == PA_STREAM_READY && clip.wanted)
                self->write(clip);
            // A failed stream stays until the next play of its clip makes a new one.
        }
    }

    void write(Clip &clip)
    {
        // Cleared first so a later ready state does not write the clip a second time.
        clip.wanted = false;
        // What still sounds is cut off: the clip starts again from the beginning.
        dropOperation(pulse().stream_flush(clip.stream, nullptr, nullptr));
        pulse().stream_write(clip.stream, clip.pcm.data.constData(), size_t(clip.pcm.data.size()), nullptr, 0,
                        PA_SEEK_RELATIVE);
        // Uncorks, since the cork timer may have stopped the stream after an earlier play.
        dropOperation(pulse().stream_cork(clip.stream, 0, nullptr, nullptr));
        corkLater(clip);
    }

    // Corks the stream a moment after the clip has played out, so an idle stream keeps no sink
    // awake. Every play moves the moment on.
    void corkLater(Clip &clip)
    {
        const auto bytesPerSecond = double(pulse().bytes_per_second(&clip.pcm.spec));
        // Example: 88200 bytes of 44100 Hz mono 16-bit audio last one second, so the cork comes
        // 1.5 s from now.
        const auto usec = pa_usec_t(double(clip.pcm.data.size()) / bytesPerSecond * 1e6) + corkMargin;
        const pa_usec_t when = pulse().rtclock_now() + usec;
        // A pending timer is moved on instead of adding another, so each clip has at most one.
        if (clip.cork)
            pulse().context_rttime_restart(ctx, clip.cork, when);
        else
            clip.cork = pulse().context_rttime_new(ctx, when, &Loop::corkNow, this);
    }

    // Frees the fired timer and corks the stream only if it is still ready.
    static void corkNow(pa_mainloop_api *api, pa_time_event *event, const struct timeval *, void *userdata)
    {
        auto *self = static_cast<Loop *>(userdata);
        for (auto &[name, clip] : self->clips) {
            if (clip.cork != event)
                continue;
            api->time_free(event);
            clip.cork = nullptr;
            if (clip.stream && pulse().stream_get_state(clip.stream) == PA_STREAM_READY)
                dropOperation(pulse().stream_cork(clip.stream, 1, nullptr, nullptr));
        }
    }

    // Operations are not waited on; only the reference is released.
    static void dropOperation(pa_operation *op)
    {
        if (op)
            pulse().operation_unref(op);
    }

    // ---- Files ----

    void playFile(std::unique_ptr<SoundFileDecoder> decoder)
    {
        // Any file still playing is cut off.
        dropFile();
        file.decoder = std::move(decoder);
        // The decoder's floats go out as 32-bit little-endian float samples at its rate and
        // channel count.
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, uint32_t(file.decoder->rate()), uint8_t(file.decoder->channels())};
        file.stream = newStream("Vesk sound file", spec);
        if (!file.stream) {
            dropFile();
            return;
        }
        // Data flows only from the write callback; with no buffer attributes given, the server
        // picks them.
        pulse().stream_set_write_callback(file.stream, &Loop::fileWritable, this);
        if (pulse().stream_connect_playback(file.stream, nullptr, nullptr, PA_STREAM_NOFLAGS, nullptr, nullptr) < 0)
            dropFile();
    }

    // Fills each request in whole frames, straight into the server's buffer; a callback for an
    // older stream or after the end does nothing.
    static void fileWritable(pa_stream *stream, size_t bytes, void *userdata)
    {
        auto *self = static_cast<Loop *>(userdata);
        File &file = self->file;
        if (stream != file.stream || file.ended || !file.decoder)
            return;
        // E.g. stereo gives 8 bytes per frame, so a 4096-byte request asks the decoder for 512
        // frames.
        const size_t frameBytes = sizeof(float) * size_t(file.decoder->channels());
        while (bytes >= frameBytes) {
            void *buffer = nullptr;
            size_t room = bytes;
            // room may come back smaller than asked; the frames read are sized to what was
            // granted.
            if (pulse().stream_begin_write(stream, &buffer, &room) < 0 || !buffer)
                return;
            const size_t frames = file.decoder->read(static_cast<float *>(buffer), room / frameBytes);
            if (frames == 0) {
                // The unused buffer is handed back unwritten.
                pulse().stream_cancel_write(stream);
                file.ended = true;
                // Once what is buffered has played out the stream goes; the next file makes its own.
                const pa_buffer_attr *attr = pulse().stream_get_buffer_attr(stream);
                // The wait is the target buffer length as time, so whatever was queued has played
                // out; without buffer attributes only the margin is waited.
                const pa_usec_t buffered = attr ? pulse().bytes_to_usec(attr->tlength, pulse().stream_get_sample_spec(stream)) : 0;
                file.end = pulse().context_rttime_new(self->ctx, pulse().rtclock_now() + buffered + corkMargin, &Loop::fileEnded, self);
                return;
            }
            pulse().stream_write(stream, buffer, frames * frameBytes, nullptr, 0, PA_SEEK_RELATIVE);
            // min keeps bytes from wrapping below zero when more was written than was asked for.
            bytes -= std::min(bytes, frames * frameBytes);
        }
    }

    // The timer is freed in any case; the file is dropped only if this is still its end timer.
    static void fileEnded(pa_mainloop_api *api, pa_time_event *event, const struct timeval *, void *userdata)
    {
        auto *self = static_cast<Loop *>(userdata);
        api->time_free(event);
        if (self->file.end == event) {
            self->file.end = nullptr;
            self->dropFile();
        }
    }
};

// The loop is not started here; start runs at the first play.
PulseClipPlayer::PulseClipPlayer() : loop_(std::make_unique<Loop>()) {}

PulseClipPlayer::~PulseClipPlayer() = default;

void PulseClipPlayer::playClip(const std::string &stream, const QByteArray &wav, double gain)
{
    // Decoding happens on the caller's thread, before the lock is taken; anything but a 16-bit PCM
    // WAV plays nothing.
    Pcm pcm = pcmOf(wav);
    if (pcm.data.isEmpty() || !loop_->start())
        return;
    Loop::Locker lock(loop_->mainloop);
    Loop *loop = loop_.get();
    // The name and pcm are copied into the closure, so they outlive this call while the play waits
    // for the connection.
    loop->whenReady([loop, stream, pcm, gain] { loop->playClip(stream, pcm, gain); });
}

void PulseClipPlayer::playFile(const std::string &path)
{
    auto decoder = SoundFileDecoder::open(path);
    if (!decoder || !loop_->start())
        return;
    Loop::Locker lock(loop_->mainloop);
    Loop *loop = loop_.get();
    // std::function needs a copyable callable, so the decoder, which can only move, travels inside
    // a shared pointer.
    auto shared = std::make_shared<std::unique_ptr<SoundFileDecoder>>(std::move(decoder));
    loop->whenReady([loop, shared] {
        // The decoder is moved out once; a second run would find it empty.
        if (*shared)
            loop->playFile(std::move(*shared));
    });
}

namespace {
InstalledService<ClipPlayer, PulseClipPlayer> installed;
}

ClipPlayer &clipPlayer() { return installed.get(); }

void setClipPlayer(ClipPlayer *player) { installed.install(player); }

}  // namespace vesk
