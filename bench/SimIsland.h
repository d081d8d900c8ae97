#pragma once

#include "Model/Defaults.h"
#include "Model/NotchViewModel.h"
#include "Model/SpaceSwipeDetector.h"
#include "Platform/UserDefaults.h"
#include "Platform/sim/SimAudioDevices.h"
#include "Platform/sim/SimCalendarStore.h"
#include "Platform/sim/SimHaptics.h"
#include "Platform/sim/SimScreens.h"
#include "Platform/sim/SimSwipeSource.h"
#include "Platform/sim/SimWorkspace.h"
#include "Services/NowPlaying/NowPlayingService.h"
#include "Base/VirtualTime.h"

namespace vesk::bench {

// The primary island model, settled on a simulated 1512 x 982 laptop display with a notch (or, with
// `capsule`, on a 1920 x 1080 display at scale 1 without one, in the capsule style), with fresh
// settings and simulated platform services installed for its lifetime.
struct SimIsland {
    explicit SimIsland(bool capsule = false)
    {
        UserDefaults::setStandard(std::make_unique<UserDefaults>());
        UserDefaults::standard().set(Defaults::migrationFlagKey, true);
        setScreens(&screens);
        setWorkspace(&workspace);
        setAudioDevices(&audio);
        SpaceSwipeDetector::setShared(&swipes);
        if (capsule)
            screens.plug("DP-1", QSizeF(1920, 1080), 1, std::nullopt, 24);
        else
            screens.plug("eDP-1", QSizeF(1512, 982), 2, QSizeF(185, 32), 37);
        model = NotchViewModel::makePrimary();
        model->updateNotch(screens.screens().front(), capsule ? IslandStyle::pill : IslandStyle::notch, false);
        time.advance(1);
    }
    // A track (playing or paused) with 600 x 600 photograph-like artwork (no flat areas for the
    // scaler to skip) and a title over two words; `album` when given.
    void playWithArtwork(bool playing = true, std::string album = {})
    {
        auto image = std::make_shared<QImage>(600, 600, QImage::Format_ARGB32);
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 600; ++x)
                image->setPixel(x, y, qRgb((x * 7 + y) % 256, (y * 3) % 256, (x ^ y) % 256));
        NowPlayingService &service = model->nowPlaying();
        service.artwork = NowPlayingService::Image(image);
        service.artworkVersion = service.artworkVersion.peek() + 1;
        Track track;
        track.title = "A Rather Long Song Title Over Two Words";
        track.artist = "The Artist";
        track.album = std::move(album);
        track.duration = 240;
        track.isPlaying = playing;
        track.timestamp = time.wallNow();
        service.track = track;
    }
    ~SimIsland()
    {
        setScreens(nullptr);
        setWorkspace(nullptr);
        setAudioDevices(nullptr);
        SpaceSwipeDetector::setShared(nullptr);
    }
    VirtualTime time;
    SimScreens screens;
    SimWorkspace workspace;
    SimAudioDevices audio;
    SimSwipeSource swipeSource;
    SpaceSwipeDetector swipes{swipeSource};
    SimHaptics haptics;
    SimCalendarStore calendar;
    std::shared_ptr<NotchViewModel> model;
};

}  // namespace vesk::bench
