// Playback commands: to the developer tracks, the pinned player or the companion, with the
// published track changed at once where the command's outcome is known.
#include "Services/NowPlaying/NowPlayingService.h"

#include <cmath>

namespace vesk {

// In developer mode each command is answered locally by feeding a made-up report to apply with
// fromHelper false, so a pinned player cannot drop it. With a pinned player the command goes to
// that player. Otherwise the companion gets one line, "cmd" and the command's number.
void NowPlayingService::send(MediaCommand command)
{
    if (debugTracks_) {
        switch (command) {
        case MediaCommand::nextTrack:
            // The cast lets the index go below zero before playDebugTrack wraps it: with three
            // tracks, previous from index 0 asks for -1 and lands on index 2.
            playDebugTrack(static_cast<long long>(debugIndex_) + 1);
            return;
        case MediaCommand::previousTrack:
            playDebugTrack(static_cast<long long>(debugIndex_) - 1);
            return;
        case MediaCommand::likeTrack:
            return;
        case MediaCommand::play:
        case MediaCommand::pause:
        case MediaCommand::togglePlayPause: {
            const auto &published = track.peek();
            if (!published || debugTracks_->empty())
                return;
            // The stored entry gives title, artist and the rest, so apply sees the same track and
            // only the play state and position change.
            NowPlayingPayload payload = (*debugTracks_)[size_t(debugIndex_)];
            const double date = now();
            payload.playing = !published->isPlaying;
            // Rate 0 makes reportedTrack count the track as paused whatever the flag says; rate 1
            // with playing true counts it as playing.
            payload.rate = published->isPlaying ? 0.0 : 1.0;
            // The position is frozen at the moment of the toggle, so keepShownPosition finds it
            // within tolerance and the scrubber does not jump.
            payload.elapsed = published->elapsedAt(date);
            payload.timestamp = date;
            // With artworkSame the artwork counts as present, so updateShownArtwork cancels a
            // pending clear instead of scheduling one.
            payload.artworkSame = true;
            apply(std::move(payload), false);
            return;
        }
        }
        return;
    }
    if (pinnedPlayer_) {
        const ScriptedPlayer player = *pinnedPlayer_;
        switch (command) {
        case MediaCommand::play:
        case MediaCommand::pause:
        case MediaCommand::togglePlayPause:
            scripted::playPause(player);
            break;
        case MediaCommand::nextTrack:
            scripted::nextTrack(player);
            break;
        case MediaCommand::previousTrack:
            scripted::previousTrack(player);
            break;
        case MediaCommand::likeTrack:
            break;
        }
        // The player is asked again a little later because a scripted command reports nothing by
        // itself; the pin is checked again since it may be gone by then.
        later(0.6, [this] {
            if (pinnedPlayer_)
                refreshPinned();
        });
        return;
    }
    write("cmd " + std::to_string(companionNumber(command)));
}

// The published track flips at once, before any report. Pausing freezes elapsed at the current
// position, and resuming restarts the clock from the frozen position.
void NowPlayingService::togglePlayPause()
{
    send(MediaCommand::togglePlayPause);
    // The developer tracks have already been inverted by send.
    if (debugTracks_)
        return;
    const auto &published = track.peek();
    if (!published)
        return;
    const double date = now();
    Track next = *published;
    if (next.isPlaying)
        next.elapsed = next.elapsedAt(date);
    next.timestamp = date;
    next.isPlaying = !next.isPlaying;
    const bool playing = next.isPlaying;
    publish(std::move(next));
    if (!playing)
        pausedAt_ = date;
    // For 2 seconds holdExpectedPlayState keeps this state against reports that still say
    // otherwise. The refresh at 2.05 seconds comes just after that deadline, so its answer is
    // taken as it is.
    expectedPlayState_ = ExpectedPlayState{playing, date + 2.0};
    later(2.05, [this] { write("refresh now"); });
}

// A non-finite position is rejected before anything is sent. The position is published at once
// without clamping; skip does the clamping.
void NowPlayingService::seek(double seconds)
{
    if (!std::isfinite(seconds))
        return;
    if (pinnedPlayer_)
        scripted::setPosition(*pinnedPlayer_, seconds);
    else
        write("seek " + formatPosition(seconds));
    if (const auto &published = track.peek()) {
        Track next = *published;
        next.elapsed = seconds;
        next.timestamp = now();
        publish(std::move(next));
    }
}

void NowPlayingService::skip(double seconds)
{
    const auto &published = track.peek();
    if (!published)
        return;
    // Worked case: at 10 s, skipping -15 gives -5 and then 0. With a duration of 200 at 195 s,
    // skipping +15 gives 210 and then 200. The negated test also turns NaN into 0.
    double position = published->elapsedAt(now()) + seconds;
    if (!(position > 0))
        position = 0;
    if (published->duration > 0 && position > published->duration)
        position = published->duration;
    seek(position);
}

std::optional<ScriptedPlayer> NowPlayingService::commandPlayer() const
{
    if (pinnedPlayer_)
        return pinnedPlayer_;
    const auto &published = track.peek();
    return published ? scripted::fromBundleID(published->bundleID) : std::nullopt;
}

// An absent mode or one below 2 counts as off and is switched on. The published mode becomes 3 for
// on and 1 for off; the track is read again after the command, and only its mode changes.
void NowPlayingService::toggleShuffle()
{
    const auto &published = track.peek();
    if (!published)
        return;
    const bool on = !published->shuffleMode || *published->shuffleMode < 2;
    if (auto player = commandPlayer()) {
        noteScripted(*player);
        scripted::setShuffle(*player, on);
    } else {
        write("shuffle x");
    }
    if (const auto &current = track.peek()) {
        Track next = *current;
        next.shuffleMode = on ? 3 : 1;
        publish(std::move(next));
    }
}

void NowPlayingService::toggleRepeat()
{
    const auto &published = track.peek();
    if (!published)
        return;
    // The same number goes to the player or companion and into the published track.
    const int mode = !published->repeatMode || *published->repeatMode < 2 ? 3 : 1;
    if (auto player = commandPlayer()) {
        noteScripted(*player);
        scripted::setRepeat(*player, mode);
    } else {
        write("repeat " + std::to_string(mode));
    }
    if (const auto &current = track.peek()) {
        Track next = *current;
        next.repeatMode = mode;
        publish(std::move(next));
    }
}

// MPRIS players have no favourite and the companion cannot set one: like the Spotify case, a
// favourite cannot be changed from here, whatever plays.
void NowPlayingService::toggleLike() {}

// Always false, matching toggleLike doing nothing and send ignoring likeTrack.
bool NowPlayingService::canLike() const { return false; }

void NowPlayingService::openSourceApp()
{
    const auto &published = track.peek();
    if (published && published->bundleID)
        scripted::raise(*published->bundleID);
}

}  // namespace vesk
