// Applying reports: deciding between nothing playing, the same track again and a new track,
// smoothing positions and playing flags, and holding a new track back for its artwork.
#include "Services/NowPlaying/NowPlayingService.h"

#include "Platform/DesktopApps.h"
#include "Services/NowPlaying/ArtworkImage.h"

#include <cmath>

namespace vesk {

void NowPlayingService::apply(NowPlayingPayload payload, bool fromHelper)
{
    // While a player is pinned, it alone says what plays, so the companion's reports are not
    // wanted.
    if (fromHelper && pinnedPlayer_)
        return;
    if (fromHelper)
        leaveModesToScriptedPlayer(payload);
    // A report proves the companion works: its restart budget starts again. The first report
    // after start sets the scene without announcing it as news.
    restarts_ = 0;
    const bool announce = hasReceivedState_;
    hasReceivedState_ = true;
    const double date = now();

    if (payload.empty.value_or(false) || !payload.title) {
        showNothingPlaying();
        return;
    }
    Track candidate = reportedTrack(payload, date);
    const bool repeatsSample = repeatsLastSample(payload);
    const ReportedArtwork art = reportedArtwork(payload);

    // Nothing shown yet: the track is shown at once (after its artwork is decoded).
    const auto &published = track.peek();
    if (!published) {
        commit(std::move(candidate), art.fresh, art.present, announce);
        return;
    }
    // The same track again (a player that fills in the artist late still counts as the same).
    if (candidate.title == published->title && (candidate.artist == published->artist || published->artist.empty())) {
        updateShownTrack(std::move(candidate), repeatsSample, art, date);
        recheckIfAmbiguous(payload);
        return;
    }
    switchTrackOnceSettled(std::move(candidate), art);
}

void NowPlayingService::leaveModesToScriptedPlayer(NowPlayingPayload &payload) const
{
    // For players that are scripted, shuffle and repeat come from the player itself, which knows
    // them better than the companion's guess.
    if (auto player = scripted::fromBundleID(payload.bundleID); player && hasScripted(*player)) {
        payload.shuffle.reset();
        payload.repeat.reset();
    }
}

void NowPlayingService::showNothingPlaying()
{
    // Whatever was shown or waiting goes, artwork with it.
    cancelPendingSwitch();
    dropDecode();
    track = std::nullopt;
    if (artwork.peek()) {
        clearArtwork();
        trackVersion = trackVersion.peek() + 1;
    }
}

Track NowPlayingService::reportedTrack(const NowPlayingPayload &payload, double date) const
{
    // The track the report describes, its gaps filled with what a report leaves out. A report
    // with a rate plays by its rate; one with a running rate but no playing flag plays only while
    // its sample is fresh, since a stale sample with a rate says nothing about now.
    Track candidate;
    candidate.title = *payload.title;
    candidate.artist = payload.artist.value_or("");
    candidate.album = payload.album.value_or("");
    candidate.duration = payload.duration.value_or(0);
    candidate.elapsed = payload.elapsed.value_or(0);
    candidate.timestamp = payload.timestamp.value_or(date);
    candidate.rate = payload.rate.value_or(1.0);
    candidate.isExplicit = payload.explicitFlag.value_or(false);
    candidate.bundleID = payload.bundleID;
    candidate.shuffleMode = payload.shuffle;
    candidate.repeatMode = payload.repeat;
    candidate.isLiked = payload.liked;
    if (!payload.rate)
        candidate.isPlaying = payload.playing.value_or(false);
    else if (!(*payload.rate > 0))
        candidate.isPlaying = false;
    else if (payload.playing.value_or(false))
        candidate.isPlaying = true;
    else {
        // A rate above zero from a player that does not say it plays counts while its sample is fresh.
        constexpr double freshSample = 2.0;
        candidate.isPlaying = payload.timestamp && date - *payload.timestamp < freshSample;
    }
    return candidate;
}

bool NowPlayingService::repeatsLastSample(const NowPlayingPayload &payload)
{
    // A report that repeats the last position sample says nothing new about the position, so it
    // must not move what is shown.
    const bool repeats = !payload.elapsed
        || (lastSampleElapsed_ && *lastSampleElapsed_ == *payload.elapsed && payload.timestamp == lastSampleTimestamp_);
    lastSampleElapsed_ = payload.elapsed;
    lastSampleTimestamp_ = payload.timestamp;
    return repeats;
}

NowPlayingService::ReportedArtwork NowPlayingService::reportedArtwork(const NowPlayingPayload &payload) const
{
    // Artwork that the report carries and that is not already shown or being decoded.
    ReportedArtwork art;
    if (payload.artwork) {
        art.present = true;
        auto decoded = payload.artworkBytes();
        // The artwork shown, or the one being decoded for it, is no news.
        if (decoded && !(artworkData_ && *artworkData_ == *decoded) && !(decoding_ && *decoding_ == *decoded))
            art.fresh = std::move(decoded);
    } else {
        art.present = payload.artworkSame.value_or(false);
    }
    return art;
}

void NowPlayingService::updateShownTrack(Track candidate, bool repeatsSample, const ReportedArtwork &art, double date)
{
    const Track old = *track.peek();
    cancelPendingSwitch();
    // Back on the track shown: a newer one that waited for its artwork never came.
    if (heldCommit_)
        dropDecode();
    holdExpectedPlayState(candidate, old, date);
    keepShownPosition(candidate, old, repeatsSample, date);
    carryOverDetails(candidate, old);
    if (candidate.artist != old.artist)
        artistVersion = artistVersion.peek() + 1;
    if (!(candidate == old))
        publish(candidate);
    updateShownArtwork(art);
}

void NowPlayingService::holdExpectedPlayState(Track &candidate, const Track &old, double date)
{
    // A play or pause just asked for holds until the player agrees or its deadline passes.
    if (expectedPlayState_ && date < expectedPlayState_->deadline && candidate.isPlaying != expectedPlayState_->isPlaying)
        candidate.isPlaying = old.isPlaying;
    else
        expectedPlayState_.reset();
}

void NowPlayingService::keepShownPosition(Track &candidate, const Track &old, bool repeatsSample, double date)
{
    // The position shown is kept unless the report clearly moved it, so small jitter between
    // reports does not make the scrubber jump.
    const double shown = old.elapsedAt(date);
    if (old.isPlaying && !candidate.isPlaying)
        pausedAt_ = date;
    // A position this close to the one shown is the same position, reported late; a paused track
    // keeps its position for a moment after the pause, whatever the player reports.
    constexpr double positionTolerance = 1.5, recentPause = 2.5;
    bool keep;
    if (candidate.isPlaying) {
        keep = repeatsSample || std::abs(candidate.elapsedAt(date) - shown) <= positionTolerance;
    } else {
        keep = repeatsSample || (pausedAt_ && date - *pausedAt_ < recentPause)
            || std::abs(candidate.elapsed - shown) <= positionTolerance;
    }
    if (!keep)
        return;
    if (candidate.isPlaying != old.isPlaying) {
        candidate.elapsed = shown;
        candidate.timestamp = date;
    } else {
        candidate.elapsed = old.elapsed;
        candidate.timestamp = old.timestamp;
    }
}

void NowPlayingService::carryOverDetails(Track &candidate, const Track &old)
{
    // What a report of the same track leaves out stays as it was: the modes of the same player, the
    // like, and an explicit mark once seen.
    if (!candidate.shuffleMode && candidate.bundleID == old.bundleID)
        candidate.shuffleMode = old.shuffleMode;
    if (!candidate.repeatMode && candidate.bundleID == old.bundleID)
        candidate.repeatMode = old.repeatMode;
    if (!candidate.isLiked)
        candidate.isLiked = old.isLiked;
    if (old.isExplicit)
        candidate.isExplicit = true;
}

void NowPlayingService::updateShownArtwork(const ReportedArtwork &art)
{
    if (art.fresh) {
        // A cancelled clear stays in its field: no new clear for this track until commit.
        artworkClearTask_.cancel();
        show(*art.fresh);
    } else if (art.present) {
        artworkClearTask_.cancel();
    } else if (artwork.peek() && !hasArtworkClearTask_) {
        hasArtworkClearTask_ = true;
        // Long enough for a player that sends the artwork after the track's other fields.
        constexpr double artworkGrace = 1.5;
        artworkClearTask_ = mainQueue().after(artworkGrace, [this] {
            hasArtworkClearTask_ = false;
            clearArtwork();
            trackVersion = trackVersion.peek() + 1;
            artworkVersion = artworkVersion.peek() + 1;
        });
    }
}

void NowPlayingService::switchTrackOnceSettled(Track candidate, const ReportedArtwork &art)
{
    // A different track waits a moment before it replaces the one shown, since players report a
    // change in pieces (title first, artwork later); with artwork in hand it is shown at once.
    expectedPlayState_.reset();
    pendingSwitch_ = PendingSwitch{candidate, art.present};
    if (art.fresh) {
        cancelPendingSwitch();
        commit(std::move(candidate), art.fresh, art.present, true);
        return;
    }
    if (!hasSettleTask_) {
        hasSettleTask_ = true;
        constexpr double settleDelay = 0.7;
        settleTask_ = mainQueue().after(settleDelay, [this] {
            hasSettleTask_ = false;
            if (!pendingSwitch_)
                return;
            PendingSwitch pending = std::move(*pendingSwitch_);
            cancelPendingSwitch();
            commit(std::move(pending.track), std::nullopt, pending.hasArtwork, true);
        });
    }
}

void NowPlayingService::commit(Track next, const std::optional<QByteArray> &artworkBytes, bool hasArtwork, bool announce)
{
    artworkClearTask_.cancel();
    hasArtworkClearTask_ = false;
    if (artworkBytes) {
        // The track waits for its artwork, decoded off the main thread; a newer commit replaces it.
        heldCommit_ = HeldCommit{std::move(next), hasArtwork, announce};
        decode(*artworkBytes, [this, bytes = *artworkBytes](std::optional<QImage> image) {
            HeldCommit held = std::move(*heldCommit_);
            heldCommit_.reset();
            finishCommit(std::move(held.track), bytes, std::move(image), held.hasArtwork, held.announce);
        });
        return;
    }
    if (heldCommit_) {
        if (hasArtwork) {
            // Its artwork is the one being decoded: the newer state goes with it (a report of the
            // same track again announces nothing more).
            if (next.title != heldCommit_->track.title)
                heldCommit_->announce = heldCommit_->announce || announce;
            heldCommit_->track = std::move(next);
            return;
        }
        dropDecode();
    }
    finishCommit(std::move(next), std::nullopt, std::nullopt, hasArtwork, announce);
}

void NowPlayingService::finishCommit(Track next, const std::optional<QByteArray> &artworkBytes,
                                     std::optional<QImage> image, bool hasArtwork, bool announce)
{
    if (image && artworkBytes) {
        artworkData_ = *artworkBytes;
        accent = artwork::accent(*image);
        artwork = std::make_shared<const QImage>(std::move(*image));
        artworkVersion = artworkVersion.peek() + 1;
    } else if (!hasArtwork && artwork.peek()) {
        clearArtwork();
        artworkVersion = artworkVersion.peek() + 1;
    }
    const auto &published = track.peek();
    if (!published || published->title != next.title)
        titleVersion = titleVersion.peek() + 1;
    if (!published || published->artist != next.artist)
        artistVersion = artistVersion.peek() + 1;
    const std::optional<std::string> oldBundle = published ? published->bundleID : std::nullopt;
    if (next.bundleID != oldBundle)
        lookUpIcon(next.bundleID);
    // A report without a mode keeps the one its player had; another player's never carries over
    // (a player that publishes none shows it unknown).
    const bool samePlayer = published && published->bundleID == next.bundleID;
    if (!next.shuffleMode && samePlayer)
        next.shuffleMode = published->shuffleMode;
    if (!next.repeatMode && samePlayer)
        next.repeatMode = published->repeatMode;
    const bool playing = next.isPlaying;
    publish(std::move(next));
    trackVersion = trackVersion.peek() + 1;
    refreshScriptedDetails();
    if (announce && playing)
        announceNewTrack();
}

void NowPlayingService::lookUpIcon(const std::optional<std::string> &bundleID)
{
    // Reading desktop entries and icon files is the worker's too; the newest player's icon wins.
    const auto serial = ++iconLookups_;
    if (!bundleID) {
        appIcon = nullptr;
        return;
    }
    auto done = lifetime_.guard([this, serial](Image icon) {
        if (serial == iconLookups_)
            appIcon = std::move(icon);
    });
    // The service is taken here, on the main thread, which makes it on first use.
    const DesktopApps *apps = &desktopApps();
    worker_([done, apps, id = QString::fromStdString(*bundleID)]() mutable -> std::function<void()> {
        Image icon;
        if (auto found = apps->icon(id, 128))
            icon = std::make_shared<const QImage>(std::move(*found));
        return [done, icon]() mutable { done(icon); };
    });
}

void NowPlayingService::decode(const QByteArray &bytes, std::function<void(std::optional<QImage>)> then)
{
    const auto serial = ++decodesIssued_;
    decoding_ = bytes;
    auto done = lifetime_.guard([this, serial, then = std::move(then)](std::optional<QImage> image) {
        if (serial != decodesIssued_)
            return;  // newer artwork was asked for meanwhile
        decoding_.reset();
        then(std::move(image));
    });
    worker_([done, bytes]() mutable -> std::function<void()> {
        auto image = artwork::image(bytes);
        return [done, image = std::move(image)]() mutable { done(std::move(image)); };
    });
}

void NowPlayingService::dropDecode()
{
    ++decodesIssued_;
    decoding_.reset();
    heldCommit_.reset();
}

void NowPlayingService::show(const QByteArray &artworkBytes)
{
    decode(artworkBytes, [this, artworkBytes](std::optional<QImage> image) { showDecoded(artworkBytes, std::move(image)); });
}

void NowPlayingService::showDecoded(const QByteArray &artworkBytes, std::optional<QImage> image)
{
    if (!image)
        return;
    artworkData_ = artworkBytes;
    accent = artwork::accent(*image);
    artwork = std::make_shared<const QImage>(std::move(*image));
    trackVersion = trackVersion.peek() + 1;
    artworkVersion = artworkVersion.peek() + 1;
}

bool NowPlayingService::showArtwork(const QByteArray &imageBytes)
{
    if (!artwork::image(imageBytes))
        return false;
    if (!heldCommit_)
        show(imageBytes);
    return true;
}

void NowPlayingService::removeArtwork()
{
    if (!heldCommit_) {
        ++decodesIssued_;  // an artwork still being decoded for the track shown is not shown after all
        decoding_.reset();
    }
    if (!artwork.peek() && !artworkData_)
        return;
    clearArtwork();
    trackVersion = trackVersion.peek() + 1;
    artworkVersion = artworkVersion.peek() + 1;
}

void NowPlayingService::cancelPendingSwitch()
{
    settleTask_.cancel();
    hasSettleTask_ = false;
    pendingSwitch_.reset();
}

void NowPlayingService::recheckIfAmbiguous(const NowPlayingPayload &payload)
{
    if (!(payload.rate && *payload.rate > 0 && payload.playing && !*payload.playing) || hasRecheckTask_)
        return;
    hasRecheckTask_ = true;
    constexpr double ambiguityRecheck = 2.5;
    recheckTask_ = mainQueue().after(ambiguityRecheck, [this] {
        hasRecheckTask_ = false;
        write("refresh now");
    });
}

void NowPlayingService::clearEverything()
{
    cancelPendingSwitch();
    dropDecode();
    artworkClearTask_.cancel();
    hasArtworkClearTask_ = false;
    expectedPlayState_.reset();
    track = std::nullopt;
    if (artwork.peek()) {
        clearArtwork();
        trackVersion = trackVersion.peek() + 1;
    }
}

void NowPlayingService::clearArtwork()
{
    artworkData_.reset();
    artwork = nullptr;
    accent = QColor(Qt::white);
}

}  // namespace vesk
