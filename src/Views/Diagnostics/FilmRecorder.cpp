/*
 * Records a scripted film of the primary island, and later of the lock screen. The constructor
 * reads the island's frame, screen and scale once, makes the "island" and "lock" folders, and
 * starts two kinds of main-queue items, both timed from `start_`: a self-rescheduling `tick` that
 * captures frames, and the script steps queued by `at` and `atAlways`. `tick` captures island
 * frames until `lockRect_` is set, then lock frames, and `save` hands each image to the worker
 * pool. `end` stops ticking, waits for every write, writes the metadata file and posts
 * termination.
 */
#include "Views/Diagnostics/FilmRecorder.h"

#include "Kit/Palette.h"
#include "Kit/Transaction.h"
#include "Model/NotchViewModel.h"
#include "Services/NowPlaying/MediaCommand.h"
#include "Services/NowPlaying/NowPlayingService.h"
#include "Services/Readouts/CountdownTimer.h"
#include "Views/Diagnostics/DebugFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThreadPool>

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace vesk {

namespace {

constexpr double frameInterval = 1.0 / 60;

Peek volume(float level) { return Peek(Peek::Volume{level, false}); }
Peek brightness(float level) { return Peek(Peek::Brightness{level}); }

// For example, folder "island" and number 7 give "island/f00007.png"; numbers above five digits
// simply grow longer.
std::string frameName(const char *folder, size_t number)
{
    char name[32];
    std::snprintf(name, sizeof name, "%s/f%05zu.png", folder, number);
    return name;
}

QJsonArray times(const std::vector<double> &list)
{
    QJsonArray array;
    for (double t : list)
        array.append(t);
    return array;
}

}  // namespace

// p runs from 0 at k = 0 to 1 at k = 48 and is eased out cubically, then scaled to 1.15: k = 24
// gives 1.15 × (1 − 0.125) ≈ 1.006, and k = 48 gives 1.15.
double FilmRecorder::skipPull(int k)
{
    const double p = k / 48.0;
    return 1.15 * (1 - std::pow(1 - p, 3));
}

FilmRecorder::FilmRecorder(DiagnosticsHost &host, std::string folder, Variant variant)
    : host_(host), folder_(std::move(folder)), variant_(variant)
{
    const auto island = host_.firstIsland ? host_.firstIsland() : std::nullopt;
    // Without an island nothing is set up, so no folders, timers or steps exist and `recording_`
    // stays false.
    if (!island)
        return;
    panelFrame_ = island->window.frame;
    screenFrame_ = island->screenFrame;
    scale_ = island->window.scale;
    std::error_code ignored;
    std::filesystem::create_directories(debugfiles::join(folder_, "island"), ignored);
    std::filesystem::create_directories(debugfiles::join(folder_, "lock"), ignored);
    // `start_` must be set before the first tick and before any step is scheduled, because every
    // offset and frame time is measured from it.
    start_ = appClock().now();
    writers_ = std::make_unique<QThreadPool>();
    recording_ = true;
    tick();
    if (variant_ == Variant::pill)
        schedulePill();
    else
        scheduleFull();
    // The end is scheduled whether or not the model exists, so the film always finishes.
    atAlways(length(variant_), [this] { end(); });
}

FilmRecorder::~FilmRecorder()
{
    if (writers_)
        writers_->waitForDone();
}

void FilmRecorder::scheduleTick()
{
    // Ticks keep to the film's own grid of 1/60 s; one that runs late is followed by the next
    // grid point still ahead, never by a burst that catches up.
    const double elapsed = appClock().now() - start_;
    // For example, elapsed 0.040 s is 2.4 intervals; the floor is 2, so the next tick is due at 3
    // × 1/60 = 0.05 s, in 0.01 s. The 1e-9 makes an elapsed time that lands a hair under a grid
    // point count as that point, so the next tick is the following point rather than one with
    // almost no delay.
    const double next = (std::floor(elapsed / frameInterval + 1e-9) + 1) * frameInterval;
    // Only the latest tick is kept, so `end` can cancel it.
    tick_ = mainQueue().after(next - elapsed, [this] { tick(); });
}

void FilmRecorder::tick()
{
    const double t = appClock().now() - start_;
    // A tick that ran so late that the film is over takes nothing: the film is its length long,
    // however busy the machine (its end is due, and follows).
    if (t >= length(variant_))
        return;
    ++ticks_;
    // The next tick is queued before the capture, so the early returns below still keep the ticks
    // going.
    scheduleTick();
    if (!lockRect_) {
        const auto island = host_.firstIsland ? host_.firstIsland() : std::nullopt;
        if (!island)
            return;
        QImage frame = WindowSnapshot::image(island->window, false);
        if (frame.isNull())
            return;
        // The file number is the list's size before the push, which keeps file k paired with time
        // entry k; a null frame returns before either happens.
        save(std::move(frame), frameName("island", islandTimes_.size()));
        islandTimes_.push_back(t);
        return;
    }
    // `ticks_` counts every tick, so lock frames come at about 30 per second.
    if (ticks_ % 2 != 0)
        return;
    QImage frame = WindowSnapshot::screenImage(*lockRect_, scale_);
    if (frame.isNull())
        return;
    save(std::move(frame), frameName("lock", lockTimes_.size()));
    lockTimes_.push_back(t);
}

void FilmRecorder::save(QImage image, std::string name)
{
    // The counter goes up before the task is queued, so `pendingWrites` never misses a queued
    // write. The task holds its own image, path and share of the counter, and nothing of the
    // recorder.
    pending_->fetch_add(1);
    writers_->start([image = std::move(image), path = debugfiles::join(folder_, name), pending = pending_] {
        const QByteArray bytes = debugfiles::png(image);
        if (!bytes.isEmpty())
            debugfiles::replace(path, bytes);
        pending->fetch_sub(1);
    });
}

void FilmRecorder::atAlways(double offset, std::function<void()> step)
{
    const double elapsed = appClock().now() - start_;
    // Offsets count from `start_`; a step whose time has already passed gets a delay of zero.
    steps_.push_back(mainQueue().after(std::max(0.0, offset - elapsed), std::move(step)));
}

void FilmRecorder::at(double offset, std::function<void(NotchViewModel &)> step)
{
    atAlways(offset, [this, step = std::move(step)] {
        // The model is looked up when the step runs, so a model that is gone by then makes the
        // step do nothing.
        if (NotchViewModel *model = host_.model ? host_.model() : nullptr)
            step(*model);
    });
}

void FilmRecorder::levels(double from, double to, double offset, std::function<Peek(float)> make)
{
    for (int i = 0; i < 5; ++i) {
        // Five evenly spaced levels 0.13 s apart: from 0.44 to 0.69 gives 0.44, 0.5025, 0.565,
        // 0.6275 and 0.69 at offsets 30.00 to 30.52.
        const float level = float(from + (to - from) * i / 4);
        at(offset + 0.13 * i, [make, level](NotchViewModel &m) { m.show(make(level), std::nullopt, true); });
    }
}

void FilmRecorder::schedulePill()
{
    at(1.0, [](NotchViewModel &m) { m.nowPlaying().playDebugTrack(0); });
    at(3.5, [](NotchViewModel &m) {
        m.countdown().setDuration(300);
        m.countdown().start();
    });
    at(7.0, [](NotchViewModel &m) { m.countdown().reset(); });
}

void FilmRecorder::scheduleFull()
{
    const auto spring = [](double response, double damping, std::function<void()> change) {
        kit::withAnimation(kit::Animation::spring(response, damping), change);
    };
    at(3.0, [](NotchViewModel &m) { m.nowPlaying().playDebugTrack(0); });
    at(10.6, [](NotchViewModel &m) {
        m.isPinnedHovering = true;
        m.setHovering(true);
    });
    at(11.2, [](NotchViewModel &m) { m.open(false); });
    at(14.6, [spring](NotchViewModel &m) { spring(0.42, 0.78, [&m] { m.showsVolume = true; }); });
    at(18.3, [spring](NotchViewModel &m) { spring(0.42, 0.78, [&m] { m.showsVolume = false; }); });
    at(19.0, [](NotchViewModel &m) { m.turnPage(1); });
    at(21.5, [](NotchViewModel &m) { m.turnPage(1); });
    at(24.0, [](NotchViewModel &m) {
        m.isPinnedHovering = false;
        m.close(false);
        m.setHovering(false);
    });
    at(24.6, [](NotchViewModel &m) { m.turnPage(-2); });
    // Forty-nine pull steps spread over 0.8 s, from 25.3 to 26.1, each springing the drag to
    // `skipPull(k)`.
    for (int k = 0; k <= 48; ++k) {
        at(25.3 + 0.8 * k / 48.0, [spring, k](NotchViewModel &m) {
            spring(0.18, 0.85, [&m, k] { m.setSkipDrag(skipPull(k)); });
        });
    }
    // Once the pull is complete the next track is sent, and the drag springs back to 0.
    at(26.4, [spring](NotchViewModel &m) {
        m.nowPlaying().send(MediaCommand::nextTrack);
        spring(0.45, 0.7, [&m] { m.setSkipDrag(0); });
    });
    levels(0.44, 0.69, 30.0, volume);
    levels(0.56, 0.81, 32.0, brightness);
    at(34.0, [](NotchViewModel &m) { m.show(Peek(Peek::Battery{82, true}), 1.8, true); });
    at(36.5, [](NotchViewModel &m) {
        m.countdown().setDuration(300);
        m.countdown().start();
    });
    at(39.0, [](NotchViewModel &m) {
        const double now = appClock().wallNow();
        m.show(Peek(Peek::Event{QStringLiteral("Design Review"), 5, now + 300, kit::palette::red.toQColor()}), 2.7, true);
        m.countdown().reset();
    });
    at(41.5, [](NotchViewModel &m) { m.show(Peek(Peek::Device{"airpodspro", true}), 2.7, true); });
    at(44.0, [](NotchViewModel &m) { m.show(Peek(Peek::CapsLock{true}), 2.7, true); });
    at(46.5, [](NotchViewModel &m) { m.show(Peek(Peek::InputSource{QStringLiteral("German")}), 2.7, true); });
    for (const auto &[offset, fraction] : {std::pair{49.0, 0.3}, {49.6, 0.6}, {50.2, 0.9}})
        at(offset, [fraction](NotchViewModel &m) { m.show(Peek(Peek::Download{fraction}), std::nullopt, true); });
    at(50.7, [](NotchViewModel &m) { m.show(Peek(Peek::DownloadDone{}), 1.4, true); });
    at(52.2, [](NotchViewModel &m) { m.countdown().reset(); });
    // The backdrop is made only once, over the main screen, and the panels are raised back above
    // it. `lockRect_` is set only for a valid screen; setting it switches the ticks to lock
    // frames.
    atAlways(52.5, [this] {
        const QRect screen = host_.mainScreen ? host_.mainScreen() : QRect();
        if (!backdrop_)
            backdrop_ = std::make_unique<DebugBackdrop>(true, screen);
        backdrop_->show();
        if (host_.raisePanels)
            host_.raisePanels();
        if (screen.isValid())
            lockRect_ = backdrop_->frame();
    });
    atAlways(52.8, [this] {
        if (host_.setLocked)
            host_.setLocked(true);
    });
    atAlways(58.0, [this] {
        if (host_.setLocked)
            host_.setLocked(false);
    });
    // Clearing the lock area sends the ticks back to island frames.
    atAlways(58.8, [this] {
        lockRect_.reset();
        if (backdrop_)
            backdrop_->hide();
    });
    at(59.5, [](NotchViewModel &m) { m.nowPlaying().clearEverything(); });
}

void FilmRecorder::end()
{
    // The tick is cancelled first, so no new frames reach the workers while they are drained.
    tick_.cancel();
    // Every frame handed to the workers is complete before the record that lists it.
    writers_->waitForDone();
    // The window position is written relative to its screen, using the frames read at the start.
    const QRect panel = panelFrame_, screen = screenFrame_;
    QJsonObject meta{{"islandTimes", times(islandTimes_)},
                     {"lockTimes", times(lockTimes_)},
                     {"scale", scale_},
                     {"windowX", panel.x() - screen.x()},
                     {"windowY", panel.y() - screen.y()},
                     {"windowWidth", panel.width()},
                     {"screenWidth", screen.width()}};
    debugfiles::replace(debugfiles::join(folder_, "meta.json"), QJsonDocument(meta).toJson(QJsonDocument::Indented));
    ended_ = true;
    recording_ = false;
    // Termination is posted rather than called inside this step, so `end` returns and the flags
    // are set first.
    lifetime_.post([this] {
        if (host_.terminate)
            host_.terminate();
    });
}

}  // namespace vesk
