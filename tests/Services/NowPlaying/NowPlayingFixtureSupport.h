/*
 * Builds a fresh now-playing service for each test on the simulated companion host, MPRIS bus, web
 * fetcher and desktop apps, driven by a virtual clock. The constructor registers every simulated
 * platform object before the service is made. The destructor destroys the service first, while
 * those objects are still registered, and only then unregisters them. The helpers write companion
 * lines, set a simulated player's MPRIS properties, count bus calls and encode images for artwork.
 */
#pragma once

#include "Model/Defaults.h"
#include "Services/NowPlaying/NowPlayingService.h"
#include "Services/NowPlaying/ScriptedPlayer.h"
#include "Platform/UserDefaults.h"
#include "Platform/sim/SimCompanionHost.h"
#include "Platform/sim/SimDesktopApps.h"
#include "Platform/sim/SimMprisBus.h"
#include "Platform/sim/SimWebFetcher.h"
#include "Base/VirtualTime.h"

#include "TestSupport.h"

#include <QBuffer>
#include <QDBusObjectPath>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vesk::test {

// The now-playing service on the simulated platform and the virtual clock.
class NowPlayingFixture : public ::testing::Test {
protected:
    NowPlayingFixture()
    {
        // A fresh settings store keeps values set by one test from reaching the next.
        UserDefaults::setStandard(std::make_unique<UserDefaults>());
        setCompanionHost(&host);
        setMprisBus(&bus);
        setWebFetcher(&web);
        setDesktopApps(&apps);
        // A "music" app is installed as the default for audio/mpeg, giving the desktop a music
        // player.
        apps.install(QStringLiteral("music"), QImage());
        apps.setDefault(QStringLiteral("audio/mpeg"), QStringLiteral("music"));
        // This clears remembered scripted-player state, which otherwise lasts for the whole
        // process.
        scripted::forgetMusicPlayer();
        scripted::forgetExplicitAnswers();
        service = std::make_unique<NowPlayingService>(settings::audioSource, "http://web.test");
    }
    ~NowPlayingFixture() override
    {
        service.reset();
        setCompanionHost(nullptr);
        setMprisBus(nullptr);
        setWebFetcher(nullptr);
        setDesktopApps(nullptr);
        scripted::forgetMusicPlayer();
        UserDefaults::setStandard(std::make_unique<UserDefaults>());
    }

    // A companion line, written by the running companion.
    void line(const std::string &json) { ASSERT_TRUE(host.emitOutput(QByteArray::fromStdString(json + "\n"))); }
    // The timestamp comes from the virtual wall clock, so an elapsed of 10 is measured from now.
    // `extra` is spliced in before the closing brace and must begin with a comma, as in
    // `,"artwork":"..."`.
    std::string playing(const std::string &title, const std::string &extra = "") const
    {
        return "{\"title\":\"" + title + "\",\"artist\":\"A\",\"duration\":200,\"elapsed\":10,\"rate\":1,\"playing\":true,"
               "\"timestamp\":" + std::to_string(time.wallNow()) + extra + "}";
    }
    // This dereferences the track, so it may only be called while a track is present.
    const Track &current() const { return *service->track.peek(); }
    std::string lastWrite() const { return host.writes().empty() ? "" : host.writes().back(); }

    // Sets a simulated player's state as MPRIS gives it.
    void setPlayer(const QString &bus, const QString &title, const QString &status = QStringLiteral("Playing"),
                   const QString &artUrl = {})
    {
        auto &player = this->bus.player(bus);
        // Bus names ending in "spotify" get the spotify desktop entry, and all others get music.
        player.desktopEntry = bus.endsWith(QStringLiteral("spotify")) ? QStringLiteral("spotify") : QStringLiteral("music");
        // MPRIS gives lengths and positions in microseconds. Here 200000000 is a 200 s track, and
        // the position below is 30 s.
        QVariantMap metadata{{QStringLiteral("xesam:title"), title},
                             {QStringLiteral("xesam:artist"), QStringList{QStringLiteral("One"), QStringLiteral("Two")}},
                             {QStringLiteral("xesam:album"), QStringLiteral("Album")},
                             {QStringLiteral("mpris:length"), qlonglong(200000000)},
                             {QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath("/com/spotify/track/abc123"))}};
        // The art URL is set only when one is given, so a player can be shown without artwork.
        if (!artUrl.isEmpty())
            metadata[QStringLiteral("mpris:artUrl")] = artUrl;
        player.properties = {{QStringLiteral("PlaybackStatus"), status},
                             {QStringLiteral("Metadata"), metadata},
                             {QStringLiteral("Position"), qlonglong(30000000)},
                             {QStringLiteral("Shuffle"), true},
                             {QStringLiteral("LoopStatus"), QStringLiteral("Track")}};
    }
    // This counts calls of one method across every simulated player.
    int callCount(const QString &method) const
    {
        int n = 0;
        for (const auto &call : bus.calls())
            n += call.method == method;
        return n;
    }

    static QByteArray encoded(const QImage &image, const char *format = "PNG")
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return bytes;
    }
    // Returns an 8×8 PNG of one colour by default, used as small artwork.
    static QByteArray solid(QColor colour, int w = 8, int h = 8)
    {
        QImage image(w, h, QImage::Format_ARGB32);
        image.fill(colour);
        return encoded(image);
    }

    VirtualTime time;
    SimCompanionHost host;
    SimMprisBus bus;
    SimWebFetcher web;
    SimDesktopApps apps;
    CapturedLog logged;
    std::unique_ptr<NowPlayingService> service;
};

inline const QString spotifyBus = QStringLiteral("org.mpris.MediaPlayer2.spotify");
inline const QString musicBus = QStringLiteral("org.mpris.MediaPlayer2.music");

}  // namespace vesk::test
