/*
 * Turns system events into peeks on the primary island. Each handler reads its setting from
 * UserDefaults when the event arrives and then calls primary_.show, while download state goes to
 * the primary and every mirror before a single refreshOngoing. The media-key handlers return false
 * whenever a level cannot be read or written, so the key is not consumed. wire connects the
 * sources through lifetime_.guard, and every settings change reruns syncKeyTap. The brightness
 * watch shares lastBrightness_ with handleBrightness, so a change made by a key is not shown a
 * second time.
 */
#include "Model/ReadoutRules.h"

#include "Model/NotchViewModel.h"
#include "Services/NowPlaying/VolumeService.h"
#include "Model/Defaults.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace vesk {

void ReadoutRules::wire()
{
    // The single-argument constructor leaves sources_ empty, so such rules only react to direct
    // calls.
    if (!sources_)
        return;
    auto &sources = *sources_;
    sources.battery.onChange = lifetime_.guard([this](const BatteryService::Event &event) { battery(event); });
    sources.battery.start();
    sources.system.onCapsLock = lifetime_.guard([this](bool on) { capsLock(on); });
    sources.system.onInputSource = lifetime_.guard([this](const std::string &name) { inputSource(QString::fromStdString(name)); });
    sources.system.onFocus = lifetime_.guard([this](bool on) { focus(on); });
    sources.system.start();
    sources.downloads.onProgress = lifetime_.guard([this](std::optional<double> fraction) { downloadProgress(fraction); });
    sources.downloads.onEnd = lifetime_.guard([this](bool finished) { downloadEnded(finished); });
    sources.keyTap.handler = lifetime_.guard([this](MediaKeyTap::Key key, bool fine) { return handle(key, fine); });
    // Any settings change re-decides the layout, the download monitor and the key tap.
    defaultsConnection_ = UserDefaults::standard().changed.connect(lifetime_.guard([this] { syncKeyTap(); }));
    // One sync now so the tap and the monitor match the settings at launch, before any change
    // arrives.
    syncKeyTap();
    watchBrightness();
}

void ReadoutRules::battery(const BatteryService::Event &event)
{
    // The setting that gates the peek depends on the event: the low-battery one for warnings, the
    // charging one otherwise.
    if (!UserDefaults::standard().value(event.isLowWarning ? settings::showLowBatteryPeek : settings::showChargingPeek))
        return;
    // The duration is floored, so an hudDuration of 1.5 still shows the battery for 3.0 s.
    const double duration = std::max(UserDefaults::standard().value(settings::hudDuration), minimumBatteryDuration);
    primary_.show(Peek::battery(event.percent, event.pluggedIn), duration);
}

void ReadoutRules::capsLock(bool on)
{
    if (UserDefaults::standard().value(settings::showCapsLockActivity))
        primary_.show(Peek::capsLock(on));
}

void ReadoutRules::inputSource(const QString &name)
{
    // A layout without a name has nothing to say: the symbol alone would read as nothing.
    if (name.trimmed().isEmpty())
        return;
    if (UserDefaults::standard().value(settings::showInputSourceActivity))
        primary_.show(Peek::inputSource(shortInputSourceName(name)));
}

void ReadoutRules::focus(bool on)
{
    if (UserDefaults::standard().value(settings::showFocusActivity))
        primary_.show(Peek::focus(on), focusDuration);
}

void ReadoutRules::downloadProgress(std::optional<double> fraction)
{
    // The outer optional is engaged even when fraction is empty (size still unknown);
    // clearDownloads passes an empty outer one instead.
    primary_.setDownloadFraction(std::optional<std::optional<double>>(fraction));
    for (const auto &mirror : primary_.mirrors())
        mirror->setDownloadFraction(std::optional<std::optional<double>>(fraction));
    // Refreshed once, after the primary and all mirrors hold the new fraction.
    primary_.refreshOngoing();
}

void ReadoutRules::clearDownloads()
{
    primary_.setDownloadFraction(std::nullopt);
    for (const auto &mirror : primary_.mirrors())
        mirror->setDownloadFraction(std::nullopt);
    primary_.refreshOngoing();
}

void ReadoutRules::downloadEnded(bool completed)
{
    // Runs on both completion and cancellation; only a completion adds the done peek.
    clearDownloads();
    if (completed && UserDefaults::standard().value(settings::showDownloadActivity))
        primary_.show(Peek::downloadDone(), downloadDoneDuration);
}

void ReadoutRules::extensionAlert(const ExtensionActivity &activity, double seconds)
{
    primary_.show(Peek::custom(activity), seconds);
}

void ReadoutRules::showVolume(float level, bool muted)
{
    if (UserDefaults::standard().value(settings::showVolumeHUD))
        primary_.show(Peek::volume(level, muted));
}

bool ReadoutRules::handle(MediaKeyTap::Key key, bool fine)
{
    // A normal step is 1/16 = 0.0625 and a fine step is 1/64.
    const float delta = fine ? fineStep : step;
    switch (key) {
    case MediaKeyTap::Key::volumeUp:
    case MediaKeyTap::Key::volumeDown:
        // With the volume readout off, this returns false without touching the volume.
        return UserDefaults::standard().value(settings::showVolumeHUD) && handleVolume(key, delta);
    case MediaKeyTap::Key::mute:
        return UserDefaults::standard().value(settings::showVolumeHUD) && handleMute();
    case MediaKeyTap::Key::brightnessUp:
    case MediaKeyTap::Key::brightnessDown:
        return handleBrightness(key, delta);
    }
    // Reached only for a key value outside the listed cases.
    return false;
}

bool ReadoutRules::handleVolume(MediaKeyTap::Key key, float delta)
{
    VolumeService &volume = primary_.audio();
    const auto current = volume.volume();
    if (!current)
        return false;
    float level = key == MediaKeyTap::Key::volumeUp ? *current + delta : *current - delta;
    // Clamped to 0...1: 0.03 - 0.0625 gives -0.0325, which becomes 0.
    if (level <= 0)
        level = 0;
    else if (level > 1)
        level = 1;
    if (!volume.setVolume(level))
        return false;
    bool muted = false;
    // Down keeps the mute state read back. Up unmutes and always shows unmuted, whatever setMuted
    // returned.
    if (key == MediaKeyTap::Key::volumeDown)
        muted = volume.isMuted().value_or(false);
    else
        volume.setMuted(false);  // unmutes whatever the answer
    showVolume(level, muted);
    return true;
}

bool ReadoutRules::handleMute()
{
    VolumeService &volume = primary_.audio();
    const auto level = volume.volume();
    if (!level)
        return false;
    const auto wasMuted = volume.isMuted();
    // An unreadable mute state mutes: the key's likelier wish.
    if (!volume.setMuted(wasMuted ? !*wasMuted : true))
        return false;
    // The mute state is read again after the write, so the peek shows what took effect.
    showVolume(*level, volume.isMuted().value_or(false));
    return true;
}

bool ReadoutRules::handleBrightness(MediaKeyTap::Key key, float delta)
{
    if (!UserDefaults::standard().value(settings::showBrightnessHUD) || !backlight_ || !backlight_->canRead())
        return false;
    const auto current = backlight_->level();
    if (!current)
        return false;
    const bool up = key == MediaKeyTap::Key::brightnessUp;
    float level = up ? *current + delta : *current - delta;
    if (level <= 0)
        level = 0;
    // An unwritable backlight leaves the key unconsumed even though its level was readable.
    if (!backlight_->canWrite())
        return false;
    if (level > 1)
        level = 1;
    // The direction is passed as +1 or -1, and the peek shows the level the backlight reports as
    // written, not the one requested.
    const auto written = backlight_->setLevel(level, up ? 1 : -1);
    if (!written)
        return false;
    // What the watch will read back, so that it shows this change no second time.
    lastBrightness_ = *written;
    primary_.show(Peek::brightness(*written));
    return true;
}

void ReadoutRules::syncKeyTap()
{
    // Unforced, and it runs even when there are no sources.
    if (syncIslands)
        syncIslands(false);
    if (!sources_)
        return;
    auto &downloads = sources_->downloads;
    if (UserDefaults::standard().value(settings::showDownloadActivity)) {
        downloads.start();
    } else if (downloads.isSubscribed()) {
        downloads.stop();
        clearDownloads();
    }
    primary_.refreshOngoing();
    // Example: volume on, brightness off and replaceSystemHUD on start the tap with the three
    // volume keys only.
    const bool wanted = (UserDefaults::standard().value(settings::showVolumeHUD) || UserDefaults::standard().value(settings::showBrightnessHUD)) && UserDefaults::standard().value(settings::replaceSystemHUD);
    if (wanted)
        sources_->keyTap.start(wantedKeys());
    else
        sources_->keyTap.stop();
}

MediaKeyTap::Keys ReadoutRules::wantedKeys() const
{
    MediaKeyTap::Keys keys;
    if (UserDefaults::standard().value(settings::showVolumeHUD))
        keys.insert({MediaKeyTap::Key::volumeUp, MediaKeyTap::Key::volumeDown, MediaKeyTap::Key::mute});
    if (UserDefaults::standard().value(settings::showBrightnessHUD) && backlight_ && backlight_->canRead())
        keys.insert({MediaKeyTap::Key::brightnessUp, MediaKeyTap::Key::brightnessDown});
    return keys;
}

void ReadoutRules::watchBrightness()
{
    if (!sources_ || !backlight_ || !backlight_->canRead()) {
        lastBrightness_ = std::nullopt;
        return;  // nothing to watch: no wake-ups for the life of the process
    }
    // Seeded with the current level so the first tick compares against a real value and shows
    // nothing.
    lastBrightness_ = backlight_->level();
    brightnessWatch_ = sources_->system.tick().subscribe(lifetime_.guard([this] { brightnessTick(); }));
}

void ReadoutRules::brightnessTick()
{
    if (!UserDefaults::standard().value(settings::showBrightnessHUD)) {
        // Forgetting the level means that, once re-enabled, the first tick only seeds it and does
        // not show a jump from a stale value.
        lastBrightness_ = std::nullopt;
        return;
    }
    const auto level = backlight_ ? backlight_->level() : std::nullopt;
    if (!level)
        return;
    // Compared tick by tick, so 0.50 to 0.53 shows, 0.50 to 0.51 does not, and lastBrightness_
    // moves on either way.
    if (lastBrightness_ && std::fabs(*level - *lastBrightness_) >= brightnessThreshold)
        primary_.show(Peek::brightness(*level));
    lastBrightness_ = level;
}

QString ReadoutRules::shortInputSourceName(const QString &name)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    std::vector<qsizetype> ends;
    // Records each grapheme's end offset in code units.
    while (graphemes.toNextBoundary() > 0)
        ends.push_back(graphemes.position());
    // Fewer than 23 graphemes stay whole. Otherwise ends[20] is the end of the 21st, so a
    // 25-grapheme name keeps 21 and gains "…", and a two-unit emoji counts once.
    if (ends.size() < 23)
        return name;
    return name.left(ends[20]) + QStringLiteral("…");
}

}  // namespace vesk
