/*
 * Carries out the developer diagnostics. `install` runs once: it reads the VESK_DEBUG_* switches,
 * which schedule steps on the main queue measured from that call, and it hooks six signals whose
 * handlers act on the host's model. The hooks, in installation order, are USR1 to step states,
 * USR2 to write snapshots, WINCH to step sample readouts, PWR to toggle a pinned hover, VTALRM to
 * toggle the pill and HUP to toggle lock. The per-hook counters `usr1Step_`, `winchIndex_` and
 * `lockToggle_` carry each cycle from one delivery to the next. A hook that needs the model
 * returns at once while the host has none.
 */
#include "Views/Diagnostics/DebugDiagnostics.h"

#include "Views/Diagnostics/DebugFiles.h"
#include "Views/Diagnostics/DrawnItemList.h"
#include "Views/Diagnostics/LayerDump.h"
#include "Base/UnixSignals.h"
#include "Kit/Palette.h"
#include "Model/Defaults.h"
#include "Model/IslandTypes.h"
#include "Model/NotchViewModel.h"
#include "Services/NowPlaying/NowPlayingService.h"
#include "Platform/UserDefaults.h"
#include "Services/Readouts/CountdownTimer.h"

#include <QApplication>
#include <QPixmap>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include <csignal>
#include <filesystem>
#include <limits>

namespace vesk {

namespace {

// The SIGUSR1 cycle: what the closed island is forced to show at each step.
const std::optional<NotchState> stateCycle[5] = {std::nullopt, NotchState::live, NotchState::trackPreview,
                                                 NotchState::peek, std::nullopt};

}  // namespace

// The installer passes each hook to the foundation's signal table for that one signal and drops
// the signal number that the foundation hands back.
DebugDiagnostics::HookInstaller DebugDiagnostics::unixSignals()
{
    return [](int signal, std::function<void()> hook) {
        onUnixSignals({signal}, [hook = std::move(hook)](int) { hook(); });
    };
}

const std::vector<int> &DebugDiagnostics::hookedSignals()
{
    // Keep this list in step with the `hook` calls in `install`, which run in this same order.
    static const std::vector<int> order = {SIGUSR1, SIGUSR2, SIGWINCH, SIGPWR, SIGVTALRM, SIGHUP};
    return order;
}

const char *DebugDiagnostics::name(Backdrop backdrop)
{
    switch (backdrop) {
    case Backdrop::hidden: return "hidden";
    case Backdrop::colour: return "colour";
    case Backdrop::mono: return "mono";
    }
    // A value outside the three enumerators ends up here.
    return "hidden";
}

DebugDiagnostics::DebugDiagnostics(DiagnosticsHost host, QProcessEnvironment environment, HookInstaller on)
    : host_(std::move(host)), environment_(std::move(environment)), on_(std::move(on))
{
}

DebugDiagnostics::~DebugDiagnostics() = default;

std::optional<long long> DebugDiagnostics::parsePlay(const QString &value)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == u'+' || value[i] == u'-'))
        negative = value[i++] == u'-';
    if (i == value.size())
        return std::nullopt;
    // Accumulated as a negative number, which reaches one further than the positive side.
    long long n = 0;
    constexpr long long lowest = std::numeric_limits<long long>::min();
    for (; i < value.size(); ++i) {
        const char16_t c = value[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // With `n` at -922337203685477580, the bound for digit 8 is -922337203685477580, so the
        // digit passes and `n` becomes `lowest`. For digit 9 the bound truncates to
        // -922337203685477579, which `n` is below, so the text is refused.
        if (n < (lowest + digit) / 10)
            return std::nullopt;
        n = n * 10 - digit;
    }
    if (!negative) {
        if (n == lowest)
            return std::nullopt;
        n = -n;
    }
    return n;
}

std::vector<Peek> DebugDiagnostics::makeSamples(double eventStart)
{
    // Eleven readouts. SIGWINCH shows them in this order, so the count sets where `stepSamples`
    // switches to its closing steps.
    return {Peek(Peek::Brightness{0.6f}),
            Peek(Peek::Volume{0.4f, false}),
            Peek(Peek::Device{"airpodspro", true}),
            Peek(Peek::Focus{true}),
            Peek(Peek::CapsLock{true}),
            Peek(Peek::InputSource{QStringLiteral("German")}),
            Peek(Peek::Download{0.42}),
            Peek(Peek::DownloadDone{}),
            Peek(Peek::Event{QStringLiteral("Standup"), 5, eventStart, kit::palette::red.toQColor()}),
            Peek(Peek::TimerDone{}),
            Peek(Peek::Battery{82, true})};
}

void DebugDiagnostics::useLightAppearance()
{
    // A core application without widgets has no style to set, and without a Fusion style from the
    // factory nothing changes.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    if (!fusion)
        return;
    QApplication::setStyle(fusion);  // the application owns the style from here on
    QApplication::setPalette(fusion->standardPalette());
}

DebugDiagnostics::Backdrop DebugDiagnostics::backdrop() const
{
    // When both backdrops are visible, the film's monochrome one is the one reported.
    if (film_ && film_->backdrop() && film_->backdrop()->isVisible())
        return Backdrop::mono;
    if (backdrop_ && backdrop_->isVisible())
        return Backdrop::colour;
    return Backdrop::hidden;
}

void DebugDiagnostics::hook(int signal, void (DebugDiagnostics::*handler)())
{
    // With no installer, nothing is hooked. Each handler is called through its member pointer on
    // this object, wrapped by the lifetime guard.
    if (!on_)
        return;
    on_(signal, lifetime_.guard([this, handler] { (this->*handler)(); }));
}

void DebugDiagnostics::later(double seconds, std::function<void(NotchViewModel &)> step)
{
    // The model is fetched when the delay ends, not now. A model that appears after install is
    // used, and if there is still none the step is skipped.
    delayed_.push_back(mainQueue().after(seconds, [this, step = std::move(step)] {
        if (NotchViewModel *m = model())
            step(*m);
    }));
}

void DebugDiagnostics::install(const std::string &snapshotDirectory)
{
    // A second call returns here, so hooks and scheduled steps are never doubled.
    if (installed_)
        return;
    installed_ = true;
    snapshotDirectory_ = snapshotDirectory;
    hook(SIGUSR1, &DebugDiagnostics::stepStates);
    hook(SIGUSR2, &DebugDiagnostics::writeSnapshots);
    readSwitches();
    // The sample event starts 300 seconds after install. The samples exist before SIGWINCH can
    // step through them.
    samples_ = makeSamples(appClock().wallNow() + 300);
    hook(SIGWINCH, &DebugDiagnostics::stepSamples);
    // Linux has no SIGINFO; the power-failure signal, unused on a desktop, stands in for it.
    hook(SIGPWR, &DebugDiagnostics::togglePinnedHover);
    // The colour backdrop is made hidden before SIGHUP's hook, which shows it.
    backdrop_ = std::make_unique<DebugBackdrop>(false, host_.mainScreen ? host_.mainScreen() : QRect());
    hook(SIGVTALRM, &DebugDiagnostics::togglePill);
    hook(SIGHUP, &DebugDiagnostics::toggleLock);
}

void DebugDiagnostics::readSwitches()
{
    // Delays, in seconds after install: play 1, record 2, tab 3, width preview 3 to 5.8, settings
    // close 6, volume row 8, and the width restore also at 8.
    if (has("VESK_DEBUG_PANE")) {
        if (has("VESK_DEBUG_LIGHT") && host_.useLightAppearance)
            host_.useLightAppearance();
        if (host_.showSettings)
            host_.showSettings();
        if (has("VESK_DEBUG_CLOSE_SETTINGS")) {
            delayed_.push_back(mainQueue().after(6, [this] {
                if (host_.settingsWindow && host_.settingsWindow() && host_.closeSettings)
                    host_.closeSettings();
            }));
        }
    }
    if (has("VESK_DEBUG_VOLUME_ROW"))
        later(8, [](NotchViewModel &m) { m.showsVolume = true; });
    if (has("VESK_DEBUG_PLAY")) {
        // A value that does not parse schedules nothing.
        if (const auto track = parsePlay(value("VESK_DEBUG_PLAY")))
            later(1, [n = *track](NotchViewModel &m) { m.nowPlaying().playDebugTrack(n); });
    }
    if (has("VESK_DEBUG_TAB")) {
        const std::string tab = value("VESK_DEBUG_TAB").toStdString();
        // A name that is not a built-in page is opened as an extension page.
        const IslandPage page = IslandPage::builtIn(tab).value_or(IslandPage::ext(tab));
        later(3, [page](NotchViewModel &m) { m.open(false, page); });
    }
    if (has("VESK_DEBUG_BOUNCE")) {
        // Every 0.9 seconds the island flips between open and closed until the item stops.
        bounce_.start(0.9, [this] {
            NotchViewModel *m = model();
            if (!m)
                return;
            if (m->isOpen.peek())
                m->close(false);
            else
                m->open(false);
        });
    }
    if (has("VESK_DEBUG_SIZE_PREVIEW")) {
        const double w0 = UserDefaults::standard().value(settings::notchWidthAdjustment);
        for (int k = 1; k <= 8; ++k) {
            // Step k at 3.0 + 0.4(k − 1) seconds sets the width to w0 + k. For example, k = 8 sets
            // w0 + 8 at 5.8 seconds, and the call at 8.0 puts w0 back.
            delayed_.push_back(mainQueue().after(3.0 + 0.4 * (k - 1), [w = w0 + k] {
                UserDefaults::standard().set(settings::notchWidthAdjustment, w);
            }));
        }
        delayed_.push_back(mainQueue().after(8.0, [w0] { UserDefaults::standard().set(settings::notchWidthAdjustment, w0); }));
    }
    if (has("VESK_DEBUG_ONBOARDING") && host_.showOnboarding)
        host_.showOnboarding();
    if (has("VESK_DEBUG_RECORD")) {
        delayed_.push_back(mainQueue().after(2, [this, folder = value("VESK_DEBUG_RECORD").toStdString()] {
            recordFilm(folder);
        }));
    }
}

void DebugDiagnostics::recordFilm(const std::string &folder)
{
    // Only the exact value "pill" picks the pill script. A missing or other value gives the full
    // one.
    const auto variant = value("VESK_DEBUG_FILM") == QLatin1String("pill") && has("VESK_DEBUG_FILM")
                             ? FilmRecorder::Variant::pill
                             : FilmRecorder::Variant::full;
    // Assigning the new recorder destroys any recorder already held.
    film_ = std::make_unique<FilmRecorder>(host_, folder, variant);
}

void DebugDiagnostics::stepStates()
{
    NotchViewModel *m = model();
    if (!m)
        return;
    // Cycles 1, 2, 3, 4, 0. Each step first unpins and closes the island, so the previous step's
    // open state never carries over.
    usr1Step_ = (usr1Step_ + 1) % 5;
    m->isPinnedOpen = false;
    m->close(false);
    m->stateOverride = stateCycle[usr1Step_];
    // Step 3 shows a 30-second volume peek. Step 4 has no override and opens the island pinned.
    // Step 0 leaves it closed with no override.
    if (usr1Step_ == 3) {
        m->show(Peek(Peek::Volume{0.6f, false}), 30, true);
    } else if (usr1Step_ == 4) {
        m->open(false);
        m->isPinnedOpen = true;
    }
}

void DebugDiagnostics::writeSnapshots()
{
    const std::string &dir = snapshotDirectory_;
    // The folder may not exist yet: make it (and its parents) rather than lose the files.
    std::error_code ignored;
    if (!dir.empty())
        std::filesystem::create_directories(dir, ignored);
    if (const auto island = host_.firstIsland ? host_.firstIsland() : std::nullopt) {
        WindowSnapshot::write(island->window, debugfiles::join(dir, "snapshot.png"), true);
        WindowSnapshot::write(island->window, debugfiles::join(dir, "island.png"), false);
        LayerDump::write(island->window.tree, debugfiles::join(dir, "layers.txt"));
        DrawnItemList::write(island->window.tree, kit::DrawnItem::Kind::text, debugfiles::join(dir, "texts.txt"));
        DrawnItemList::write(island->window.tree, kit::DrawnItem::Kind::control, debugfiles::join(dir, "controls.txt"));
    }
    if (host_.writeLockSnapshot)
        host_.writeLockSnapshot(debugfiles::join(dir, "lock.png"));
    if (host_.settingsWindow && host_.settingsWindow()) {
        if (host_.raiseSettings)
            host_.raiseSettings();
        // The capture waits half a second after raising, so the window can come on screen. It
        // checks the window again in case it was closed meanwhile.
        delayed_.push_back(mainQueue().after(0.5, [this, path = debugfiles::join(dir, "settings.png")] {
            QWidget *window = host_.settingsWindow ? host_.settingsWindow() : nullptr;
            if (!window || !window->isVisible())
                return;
            const QByteArray bytes = debugfiles::png(window->grab().toImage());
            // An empty encoding writes nothing and leaves any earlier file in place.
            if (!bytes.isEmpty())
                debugfiles::replace(path, bytes);
        }));
    }
}

void DebugDiagnostics::stepSamples()
{
    NotchViewModel *m = model();
    if (!m)
        return;
    const int n = int(samples_.size());
    // With 11 samples the index starts at -1 and runs as follows. Deliveries 0–10 show the samples
    // and 11 shows the final state. 12 opens the timer page, 13 turns one page back, and 14 resets
    // the index to -1.
    ++winchIndex_;
    // Indices up to n + 1 start from a closed, unpinned island. The later steps build on the open
    // timer page.
    if (winchIndex_ <= n + 1) {
        m->isPinnedOpen = false;
        m->close(false);
    }
    if (winchIndex_ < n) {
        m->show(samples_[size_t(winchIndex_)], 30, true);
    } else if (winchIndex_ == n) {
        // Replaces the sample on view and clears it at once.
        m->show(Peek(Peek::TimerDone{}), 0.01, true);
        if (has("VESK_DEBUG_EVENT")) {
            const double now = appClock().wallNow();
            m->debugSetOngoing(Peek(Peek::Event{QStringLiteral("Quarterly planning with the design team"), 8, now + 480,
                                                kit::palette::purple.toQColor()}));
        } else {
            // The countdown is 1500 seconds, that is 25 minutes, and it runs alongside debug track
            // 0.
            m->countdown().setDuration(1500);
            m->countdown().start();
            m->nowPlaying().playDebugTrack(0);
        }
    } else if (winchIndex_ == n + 1) {
        m->open(false, IslandPage::timer());
        m->isPinnedOpen = true;
    } else if (winchIndex_ == n + 2) {
        m->isPinnedOpen = true;
        m->turnPage(-1);
    } else {
        m->isPinnedOpen = true;
        m->open(false);
        m->turnPage(-5);
        m->showsVolume = true;
        // The next delivery increments this to 0 and starts again from the first sample.
        winchIndex_ = -1;
    }
}

void DebugDiagnostics::togglePinnedHover()
{
    NotchViewModel *m = model();
    if (!m)
        return;
    // The pin goes on before hovering starts and off before it ends, so the pointer leaving the
    // island cannot end a pinned hover.
    const bool pinned = !m->isPinnedHovering.peek();
    m->isPinnedHovering = pinned;
    m->setHovering(pinned);
}

void DebugDiagnostics::togglePill()
{
    auto &defaults = UserDefaults::standard();
    // Each delivery flips the stored pill setting.
    defaults.set(settings::notchDisplayPill, !defaults.value(settings::notchDisplayPill));
}

void DebugDiagnostics::toggleLock()
{
    // Deliveries alternate: the odd ones show the backdrop and lock, the even ones hide it and
    // unlock.
    lockToggle_ = (lockToggle_ + 1) % 2;
    if (lockToggle_ == 1) {
        if (backdrop_)
            backdrop_->show();
        if (host_.setLocked)
            host_.setLocked(true);
    } else {
        if (backdrop_)
            backdrop_->hide();
        if (host_.setLocked)
            host_.setLocked(false);
    }
}

}  // namespace vesk
