#include "Platform/linux/Desktop/QtScreens.h"

#include "Platform/DisplayServer.h"
#include "Platform/linux/Wayland/WaylandConnection.h"

#include <QGuiApplication>
#include <QScreen>

namespace vesk {

namespace {
// The panels' own connection where Qt's windows are on Wayland: it hears the fractional scale the
// compositor prefers, which Qt (integer scales only) does not.
WaylandConnection *panelConnection()
{
#ifdef VESK_WAYLAND
    if (displayServer() == DisplayServer::wayland)
        return WaylandConnection::shared();
#endif
    return nullptr;
}
}  // namespace

QtScreens::QtScreens() : context_(std::make_unique<QObject>())
{
    if (!qGuiApp)
        return;
    QObject::connect(qGuiApp, &QGuiApplication::screenAdded, context_.get(), [this](QScreen *s) {
        watch(s);
        scheduleRescan();
    });
    QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, context_.get(), [this] { scheduleRescan(); });
    QObject::connect(qGuiApp, &QGuiApplication::primaryScreenChanged, context_.get(), [this] { scheduleRescan(); });
    for (QScreen *s : QGuiApplication::screens())
        watch(s);
    if (WaylandConnection *wayland = panelConnection())
        waylandOutputs_ = wayland->outputsChanged.connect([this](const WaylandOutput &, bool) { scheduleRescan(); });
    last_ = screens();
}

QtScreens::~QtScreens() = default;

void QtScreens::watch(QScreen *screen)
{
    auto changed = [this] { scheduleRescan(); };
    QObject::connect(screen, &QScreen::geometryChanged, context_.get(), changed);
    QObject::connect(screen, &QScreen::availableGeometryChanged, context_.get(), changed);
    QObject::connect(screen, &QScreen::logicalDotsPerInchChanged, context_.get(), changed);
    QObject::connect(screen, &QScreen::physicalDotsPerInchChanged, context_.get(), changed);
}

std::vector<Screen> QtScreens::screens() const
{
    std::vector<Screen> result;
    if (!qGuiApp)
        return result;
    auto list = QGuiApplication::screens();
    if (QScreen *primary = QGuiApplication::primaryScreen()) {
        list.removeOne(primary);
        list.prepend(primary);
    }
    std::vector<QString> keys;
#ifdef VESK_WAYLAND
    // The outputs the panels' connection knows, by connector name.
    QHash<QString, const WaylandOutput *> outputs;
    if (WaylandConnection *wayland = panelConnection())
        for (const WaylandOutput *o : wayland->outputs())
            outputs.insert(o->connector, o);
#endif
    for (QScreen *qs : list) {
        Screen s;
        s.name = qs->name();
        QString key;
        s.displayNumber = numbers_.number(s.name, keys, &key);
        keys.push_back(key);
        s.frame = QRectF(qs->geometry());
        s.visibleFrame = QRectF(qs->availableGeometry());
        s.scale = qs->devicePixelRatio();
        // Qt keeps a screen's native origin and divides only its size by the scale factor.
        s.pixelFrame = QRectF(s.frame.topLeft(), s.frame.size() * s.scale);
#ifdef VESK_WAYLAND
        // On Wayland the output as the panels' connection heard it, with the fractional scale the
        // compositor prefers (1.5 where Qt says 2): the island is drawn at it, pixel for pixel.
        if (const WaylandOutput *o = outputs.value(s.name))
            followOutput(s, o->geometry);
#endif
        result.push_back(std::move(s));
    }
    return result;
}

std::optional<Screen> QtScreens::screen(uint32_t displayNumber) const
{
    for (const Screen &s : last_)
        if (s.displayNumber == displayNumber)
            return s;
    return std::nullopt;
}

void QtScreens::scheduleRescan()
{
    if (rescanPending_)
        return;
    rescanPending_ = true;
    QMetaObject::invokeMethod(context_.get(), [this] { rescan(); }, Qt::QueuedConnection);
}

void QtScreens::rescan()
{
    rescanPending_ = false;
    auto now = screens();
    // By display number: a change costs the same however many displays there are.
    auto index = [](const std::vector<Screen> &list) {
        QHash<uint32_t, const Screen *> byNumber;
        for (const Screen &s : list)
            byNumber.insert(s.displayNumber, &s);
        return byNumber;
    };
    const auto before = index(last_), after = index(now);
    auto find = [](const QHash<uint32_t, const Screen *> &list, uint32_t number) { return list.value(number); };
    bool any = false;
    for (auto &old : last_) {
        if (!find(after, old.displayNumber)) {
            screenRemoved(old);
            any = true;
        }
    }
    for (size_t i = 0; i < now.size(); ++i) {
        const Screen *old = find(before, now[i].displayNumber);
        if (!old) {
            screenAdded(now[i]);
            any = true;
        } else if (*old != now[i] || (i == 0) != (old == &last_.front())) {
            screenChanged(now[i]);
            any = true;
        }
    }
    last_ = std::move(now);
    if (any)
        screensChanged();
}

}  // namespace vesk
