/*
 * Supports the Wayland tests against a headless sway. It finds the black island in screenshots,
 * builds the environment for the program under test, starts and ends that program, reads the text
 * listings a running program writes on SIGUSR2, and queries sway through swaymsg for outputs and
 * focus. PrivateSway starts a compositor of its own and, through ScopedEnv entries, points this
 * process's variables at it until it is destroyed. NativeWindow is a bare xdg-shell client: its
 * constructor binds globals and commits an empty surface, configure events reach it through
 * NativeWindowListeners, and configured() then attaches a one-colour shared-memory buffer;
 * dispatch() has to be called for later configures and button presses to arrive.
 */
#include "WaylandSupport.h"

#ifdef VESK_WAYLAND

#include "xdg-shell-client.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <wayland-client.h>

#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

namespace vesk::test {

namespace {

// Searches the sway tree depth first, tiled children before floating ones, and stops at the first
// node marked focused; an empty result lets the search go on in the siblings.
QString focusedIn(const QJsonObject &node)
{
    // A focused node without an app_id gives an empty string here, so the caller keeps looking and
    // may end up returning empty.
    if (node.value(QStringLiteral("focused")).toBool())
        return node.value(QStringLiteral("app_id")).toString();
    for (const char *key : {"nodes", "floating_nodes"}) {
        for (const QJsonValue &child : node.value(QLatin1String(key)).toArray()) {
            const QString found = focusedIn(child.toObject());
            if (!found.isEmpty())
                return found;
        }
    }
    return {};
}

}  // namespace

std::optional<QRect> islandIn(const QImage &shot)
{
    if (shot.isNull())
        return std::nullopt;
    // Near-black rather than exactly black (each channel below 8), so slight colour differences in
    // the screenshot still count as island.
    const auto black = [&](int x, int y) {
        const QRgb c = shot.pixel(x, y);
        return qRed(c) < 8 && qGreen(c) < 8 && qBlue(c) < 8;
    };
    // The island is probed at the horizontal centre on row 5, not row 0. For example, a 1920-wide
    // shot is probed at (960, 5).
    const int cx = shot.width() / 2, top = 5;
    if (!black(cx, top))
        return std::nullopt;
    int left = cx, right = cx, bottom = top;
    // Widens the run left and right along row 5 while pixels stay black. For example, a run from
    // x=860 to x=1059 gives a width of 200.
    while (left > 0 && black(left - 1, top))
        --left;
    while (right < shot.width() - 1 && black(right + 1, top))
        ++right;
    // Downwards as long as a row has black anywhere in the island's left half: an open page draws
    // its symbols and texts down the middle (a single column would end at the first of them), and
    // the tests keep the pointer, which the compositor draws into its screenshots, right of the
    // middle.
    const auto blackInLeftHalf = [&](int y) {
        for (int x = left; x <= cx; ++x)
            if (black(x, y))
                return true;
        return false;
    };
    while (bottom < shot.height() - 1 && blackInLeftHalf(bottom + 1))
        ++bottom;
    // The rectangle always starts at y=0 although the probe began at row 5, and QRect's two-point
    // form is inclusive. With left 860, right 1059 and bottom 120, this gives QRect(860, 0, 200,
    // 121).
    return QRect(QPoint(left, 0), QPoint(right, bottom));
}

QProcessEnvironment veskEnvironment(const QTemporaryDir &home, const QByteArray &settings)
{
    // The settings land where the program looks for them once XDG_CONFIG_HOME points at
    // home/config below.
    QFile file(home.path() + "/config/vesk/settings.json");
    // Any failure to create the folder, open the file or write every byte returns an empty
    // environment, which startVesk treats as failure.
    if (!QDir().mkpath(home.path() + "/config/vesk") || !file.open(QIODevice::WriteOnly)
        || file.write(settings) != settings.size())
        return {};
    file.close();
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + "/config");
    // The runtime folder is the temporary home itself, so each test's program gets a runtime
    // folder separate from the other tests.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), swayDisplay());
    awayFromSharedServices(env, home.path());
    // Nothing but the compositor: no X server, and Vesk chooses Qt's platform itself.
    for (const QString &name : env.keys()) {
        if (name == QLatin1String("DISPLAY") || name == QLatin1String("QT_QPA_PLATFORM") || name.startsWith(QLatin1String("VESK_DEBUG")))
            env.remove(name);
    }
    return env;
}

bool startVesk(QProcess &vesk, const QTemporaryDir &home, const QByteArray &settings)
{
    const QProcessEnvironment env = veskEnvironment(home, settings);
    // An empty environment only comes from a failed settings write, because a successful one
    // always carries at least the inserted variables.
    if (env.isEmpty())
        return false;
    vesk.setProcessEnvironment(env);
    vesk.start(QStringLiteral(VESK_BUILD_DIR "/vesk"), {});
    // Only waits for the process to start, with a 10 s limit, not for it to be ready.
    return vesk.waitForStarted(10000);
}

void endVesk(QProcess &vesk)
{
    // A process that never started or has already exited is left alone.
    if (vesk.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(vesk.processId()), SIGTERM);
    vesk.waitForFinished(10000);
}

std::vector<Listed> readListed(const QString &path)
{
    std::vector<Listed> out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    // Parses each line as `x,y wxh "TEXT"`; lines that do not fit are skipped. For example, `10,20
    // 30x40 "Hello"` has its first quote at index 12, splits into "10,20" and "30x40", and yields
    // the rect (10, 20, 30, 40) with the text Hello.
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QString text = QString::fromUtf8(line);
        const qsizetype quote = text.indexOf(u'"');
        const QStringList place = text.left(quote).trimmed().split(u' ');
        // A line with no quote, or with anything other than exactly two space-separated fields
        // before it, such as a double space, is dropped.
        if (quote < 0 || place.size() != 2)
            continue;
        const QStringList at = place[0].split(u','), size = place[1].split(u'x');
        if (at.size() != 2 || size.size() != 2)
            continue;
        // The names the tests look for hold no escapes: the text between the quotes is the text.
        const QString name = text.mid(quote + 1, text.lastIndexOf(u'"') - quote - 1);
        out.push_back({QRectF(at[0].toDouble(), at[1].toDouble(), size[0].toDouble(), size[1].toDouble()), name});
    }
    return out;
}

std::vector<Listed> IslandSnapshots::shown(qint64 pid, const char *file) const
{
    const QString path = folder_ + "/" + file;
    // The old file is removed first, so the existence check below can only succeed once the
    // program has written a fresh snapshot after the signal.
    QFile::remove(path);
    if (!signalProcess(pid, SIGUSR2) || !waitFor([&] { return QFile::exists(path); }, 5000))
        return {};
    return readListed(path);
}

std::optional<Listed> IslandSnapshots::find(qint64 pid, const char *file, const QString &text) const
{
    // Returns a copy of the first item whose text matches exactly; later duplicates are ignored.
    for (Listed &item : shown(pid, file))
        if (item.text == text)
            return item;
    return std::nullopt;
}

QString IslandSnapshots::listing(const char *file) const
{
    QFile list(folder_ + "/" + file);
    // Reads the file without signalling the program, so it shows whatever the last snapshot left.
    return list.open(QIODevice::ReadOnly) ? QString::fromUtf8(list.readAll()) : QStringLiteral("(nothing)");
}

std::map<QString, QRect> swayOutputs()
{
    std::map<QString, QRect> out;
    const auto outputs = swaymsg({QStringLiteral("-t"), QStringLiteral("get_outputs"), QStringLiteral("-r")});
    if (!outputs)
        return out;
    for (const QJsonValue &value : QJsonDocument::fromJson(outputs->toUtf8()).array()) {
        const QJsonObject o = value.toObject();
        // Outputs that are not active are left out. An output name that appears twice keeps its
        // last rectangle.
        if (!o.value(QLatin1String("active")).toBool())
            continue;
        const QJsonObject r = o.value(QLatin1String("rect")).toObject();
        out[o.value(QLatin1String("name")).toString()] =
            QRect(r.value(QLatin1String("x")).toInt(), r.value(QLatin1String("y")).toInt(),
                  r.value(QLatin1String("width")).toInt(), r.value(QLatin1String("height")).toInt());
    }
    return out;
}

namespace {
// The unprivileged user a compositor started by root runs as; none when not root or not there.
std::optional<passwd> unprivilegedUser()
{
    // Only root needs a different user, because sway is started through setpriv only when this
    // returns a user.
    if (::geteuid() != 0)
        return std::nullopt;
    const passwd *nobody = ::getpwnam("nobody");
    // Copies the entry because getpwnam returns static storage that later calls reuse. Only the
    // numeric pw_uid and pw_gid are read from the copy; its string fields still point into that
    // storage.
    return nobody ? std::optional<passwd>(*nobody) : std::nullopt;
}
}  // namespace

PrivateSway::PrivateSway() = default;

PrivateSway::~PrivateSway()
{
    // Stops the pointer client before the compositor it is connected to. Each process gets
    // SIGTERM, then a kill if it has not gone within 5 s.
    for (QProcess *p : {&pointer_, &sway_}) {
        if (p->state() != QProcess::NotRunning) {
            p->terminate();
            if (!p->waitForFinished(5000))
                p->kill();
            p->waitForFinished(5000);
        }
    }
}

bool PrivateSway::available()
{
    if (QStandardPaths::findExecutable(QStringLiteral("sway")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("swaymsg")).isEmpty())
        return false;
    // As root, the compositor can only be started as nobody through setpriv, so both must be
    // present.
    return ::geteuid() != 0 || (unprivilegedUser() && !QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty());
}

bool PrivateSway::start()
{
    if (!base_.isValid() || !available())
        return false;
    // Sway refuses to run as root: as nobody it reaches its runtime folder and its configuration
    // through a folder it may pass but not read, and the test, as root, reaches its sockets.
    const QString run = base_.path() + "/run", config = base_.path() + "/sway.conf";
    const auto user = unprivilegedUser();
    // Mode 0711 on the base lets nobody pass through to run/ and read sway.conf without listing
    // the base; run/ is then handed to nobody with 0700.
    if (!QDir().mkdir(run) || ::chmod(qPrintable(base_.path()), 0711) != 0 || ::chmod(qPrintable(run), 0700) != 0
        || (user && ::chown(qPrintable(run), user->pw_uid, user->pw_gid) != 0))
        return false;
    QFile file(config);
    const QByteArray text = "xwayland disable\noutput HEADLESS-1 resolution 1920x1080 position 0 0\ndefault_border none\n";
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return false;
    file.close();
    // The config has to be readable by others because sway reads it as nobody.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);

    // Starts from an empty environment, not the system one, so none of this process's Wayland or X
    // settings reach the new sway.
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    env.insert(QStringLiteral("HOME"), run);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), run);
    env.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
    env.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
    // Headless sway has no real input devices to open, so libinput is told to expect none.
    env.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
    sway_.setProcessEnvironment(env);
    sway_.setProcessChannelMode(QProcess::MergedChannels);
    const QStringList swayArgs{QStringLiteral("sway"), QStringLiteral("-c"), config};
    if (user)
        sway_.start(QStringLiteral("setpriv"), QStringList{QStringLiteral("--reuid=") + QString::number(user->pw_uid),
                                                           QStringLiteral("--regid=") + QString::number(user->pw_gid),
                                                           QStringLiteral("--clear-groups")} + swayArgs);
    else
        sway_.start(swayArgs.front(), swayArgs.mid(1));
    QString display, socket;
    const bool up = sway_.waitForStarted(5000) && waitFor([&] {
        const QDir dir(run);
        // QDir::System is needed because sockets are not regular files and would otherwise not be
        // listed. The wildcard matches a one-character display number such as wayland-1.
        const QStringList displays = dir.entryList({QStringLiteral("wayland-?")}, QDir::System);
        const QStringList sockets = dir.entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System);
        if (displays.isEmpty() || sockets.isEmpty())
            return false;
        display = dir.filePath(displays.front());
        socket = dir.filePath(sockets.front());
        return true;
    }, 20000);
    if (!up)
        return false;

    // useSway() points WAYLAND_DISPLAY and SWAYSOCK at it; they too come back when this ends.
    for (const char *name : {"WAYLAND_DISPLAY", "SWAYSOCK"}) {
        const char *value = std::getenv(name);
        environment_.push_back(std::make_unique<ScopedEnv>(name, value ? std::optional<std::string>(value) : std::nullopt));
    }
    // Sets the names that swayDisplay() and useSway() read, so later swaymsg calls and
    // veskEnvironment() reach this compositor.
    environment_.push_back(std::make_unique<ScopedEnv>("VESK_TEST_WAYLAND_DISPLAY", display.toStdString()));
    environment_.push_back(std::make_unique<ScopedEnv>("VESK_TEST_SWAYSOCK", socket.toStdString()));
    if (!useSway())
        return false;

    // Without input devices the seat offers no pointer: a virtual one gives it one to move.
    auto pointerEnv = QProcessEnvironment::systemEnvironment();
    pointerEnv.insert(QStringLiteral("WAYLAND_DISPLAY"), display);
    pointer_.setProcessEnvironment(pointerEnv);
    pointer_.start(QStringLiteral(VESK_BUILD_DIR "/tests/Wayland/wayland-pointer-device"), {});
    // Ready only once the first seat reports a non-zero capability mask, meaning the virtual
    // pointer has registered with it.
    return pointer_.waitForStarted(5000) && waitFor([] {
        const auto seats = swaymsg({QStringLiteral("-t"), QStringLiteral("get_seats"), QStringLiteral("-r")});
        return seats && QJsonDocument::fromJson(seats->toUtf8()).array().first().toObject().value(QLatin1String("capabilities")).toInt() > 0;
    });
}

QString PrivateSway::log()
{
    // Stdout and stderr were merged, so this returns both, as far as they have not been read
    // before.
    return QString::fromLocal8Bit(sway_.readAll());
}

QString focusedAppId()
{
    // Parses the reply as a JSON object; a failed command gives an empty app_id.
    const auto tree = swaymsg({QStringLiteral("-t"), QStringLiteral("get_tree")});
    if (!tree)
        return {};
    return focusedIn(QJsonDocument::fromJson(tree->toUtf8()).object());
}

struct NativeWindowListeners {
    // Binds the first seat only, and fixed versions: compositor 4, shm 1, seat 5 and wm_base 1.
    static void global(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
    {
        auto *w = static_cast<NativeWindow *>(data);
        if (std::strcmp(interface, wl_compositor_interface.name) == 0)
            w->compositor_ = static_cast<wl_compositor *>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
        else if (std::strcmp(interface, wl_shm_interface.name) == 0)
            w->shm_ = static_cast<wl_shm *>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
        else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !w->seat_)
            w->seat_ = static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 5));
        else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0)
            w->wmBase_ = static_cast<xdg_wm_base *>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
    }
    // Removed globals are ignored; the bound objects stay as they are.
    static void globalRemove(void *, wl_registry *, uint32_t) {}
    static constexpr wl_registry_listener registry{global, globalRemove};

    // Answers the compositor's liveness pings; an xdg-shell client that stops answering may be
    // treated as unresponsive.
    static void ping(void *, xdg_wm_base *base, uint32_t serial) { xdg_wm_base_pong(base, serial); }
    static constexpr xdg_wm_base_listener wmBase{ping};

    static void surfaceConfigure(void *data, xdg_surface *surface, uint32_t serial)
    {
        // Acknowledges first, then sizes the buffer from the dimensions toplevelConfigure just
        // stored, since the toplevel event comes before the surface event that ends the sequence.
        xdg_surface_ack_configure(surface, serial);
        auto *w = static_cast<NativeWindow *>(data);
        w->configured(w->width_, w->height_);
    }
    static constexpr xdg_surface_listener surface{surfaceConfigure};

    static void toplevelConfigure(void *data, xdg_toplevel *, int32_t width, int32_t height, wl_array *)
    {
        auto *w = static_cast<NativeWindow *>(data);
        // A zero size means the compositor leaves the size to the client; 640×480 is used then.
        w->width_ = width > 0 ? width : 640;
        w->height_ = height > 0 ? height : 480;
    }
    static void toplevelClose(void *, xdg_toplevel *) {}
    static constexpr xdg_toplevel_listener toplevel{toplevelConfigure, toplevelClose};

    static void enter(void *, wl_pointer *, uint32_t, wl_surface *, wl_fixed_t, wl_fixed_t) {}
    static void leave(void *, wl_pointer *, uint32_t, wl_surface *) {}
    static void motion(void *, wl_pointer *, uint32_t, wl_fixed_t, wl_fixed_t) {}
    static void axis(void *, wl_pointer *, uint32_t, uint32_t, wl_fixed_t) {}
    static void frame(void *, wl_pointer *) {}
    static void axisSource(void *, wl_pointer *, uint32_t) {}
    static void axisStop(void *, wl_pointer *, uint32_t, uint32_t) {}
    static void axisDiscrete(void *, wl_pointer *, uint32_t, int32_t) {}
    static void axisValue120(void *, wl_pointer *, uint32_t, int32_t) {}
    // The slots follow the order of wl_pointer's events; only the button event is acted on.
    static constexpr wl_pointer_listener pointer{enter, leave, motion, NativeWindow::pointerButton, axis, frame,
                                                 axisSource, axisStop, axisDiscrete, axisValue120};

    static void capabilities(void *data, wl_seat *seat, uint32_t caps)
    {
        auto *w = static_cast<NativeWindow *>(data);
        // The pointer is fetched once, even if capabilities are announced again.
        if ((caps & WL_SEAT_CAPABILITY_POINTER) && !w->pointer_) {
            w->pointer_ = wl_seat_get_pointer(seat);
            wl_pointer_add_listener(w->pointer_, &pointer, w);
        }
    }
    static void seatName(void *, wl_seat *, const char *) {}
    static constexpr wl_seat_listener seat{capabilities, seatName};
};

NativeWindow::NativeWindow(const char *appId, quint32 colour) : colour_(colour)
{
    // Connects to WAYLAND_DISPLAY, which useSway() points at the test compositor.
    display_ = wl_display_connect(nullptr);
    if (!display_)
        return;
    wl_registry *registry = wl_display_get_registry(display_);
    wl_registry_add_listener(registry, &NativeWindowListeners::registry, this);
    // The first roundtrip delivers the globals. Without compositor, shm or wm_base the window
    // stays unmapped and every later call returns early.
    wl_display_roundtrip(display_);
    if (!compositor_ || !shm_ || !wmBase_)
        return;
    xdg_wm_base_add_listener(wmBase_, &NativeWindowListeners::wmBase, this);
    // A seat is optional; without one, presses stays at 0.
    if (seat_)
        wl_seat_add_listener(seat_, &NativeWindowListeners::seat, this);
    surface_ = wl_compositor_create_surface(compositor_);
    xdgSurface_ = xdg_wm_base_get_xdg_surface(wmBase_, surface_);
    xdg_surface_add_listener(xdgSurface_, &NativeWindowListeners::surface, this);
    toplevel_ = xdg_surface_get_toplevel(xdgSurface_);
    xdg_toplevel_add_listener(toplevel_, &NativeWindowListeners::toplevel, this);
    xdg_toplevel_set_app_id(toplevel_, appId);
    xdg_toplevel_set_title(toplevel_, appId);
    // The first commit carries no buffer; xdg-shell answers it with a configure, and the roundtrip
    // after it runs configured(), which attaches the first buffer.
    wl_surface_commit(surface_);
    wl_display_roundtrip(display_);
}

NativeWindow::~NativeWindow()
{
    if (!display_)
        return;
    if (buffer_)
        wl_buffer_destroy(buffer_);
    if (toplevel_)
        xdg_toplevel_destroy(toplevel_);
    if (xdgSurface_)
        xdg_surface_destroy(xdgSurface_);
    if (surface_)
        wl_surface_destroy(surface_);
    // Makes sure the destroy requests reach the compositor before the connection closes.
    wl_display_roundtrip(display_);
    wl_display_disconnect(display_);
}

void NativeWindow::dispatch()
{
    if (!display_)
        return;
    // Sends pending requests, then waits for the compositor's replies, running any configure or
    // button callbacks on the way.
    wl_display_flush(display_);
    wl_display_roundtrip(display_);
}

void NativeWindow::configured(int width, int height)
{
    // The compositor may first leave the size to the window, then tile it: each new size gets a
    // buffer of its own, so that the window covers all the room it was given.
    if (width <= 0 || height <= 0 || (mapped_ && QSize(width, height) == bufferSize_))
        return;
    if (buffer_)
        wl_buffer_destroy(buffer_);
    buffer_ = nullptr;
    bufferSize_ = QSize(width, height);
    // Four bytes per ARGB8888 pixel. For example, 1920×1080 gives a stride of 7680 and 8,294,400
    // bytes.
    const int stride = width * 4;
    const size_t bytes = size_t(stride) * size_t(height);
    const int fd = memfd_create("native-window", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, off_t(bytes)) != 0)
        return;
    auto *pixels = static_cast<quint32 *>(mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    if (pixels == MAP_FAILED) {
        close(fd);
        return;
    }
    for (size_t i = 0; i < bytes / 4; ++i)
        pixels[i] = colour_;
    // The mapping is only needed to fill the buffer; the compositor reads the pixels through the
    // pool's file descriptor.
    munmap(pixels, bytes);
    wl_shm_pool *pool = wl_shm_create_pool(shm_, fd, int32_t(bytes));
    buffer_ = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_ARGB8888);
    // Destroying the pool and closing the descriptor still leaves the buffer usable.
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_surface_attach(surface_, buffer_, 0, 0);
    wl_surface_damage_buffer(surface_, 0, 0, width, height);
    wl_surface_commit(surface_);
    // Set only after a buffer has been attached and committed, so mapped() reports a window with
    // content.
    mapped_ = true;
}

void NativeWindow::setFullscreen(bool fullscreen)
{
    if (!toplevel_)
        return;
    if (fullscreen)
        xdg_toplevel_set_fullscreen(toplevel_, nullptr);
    else
        xdg_toplevel_unset_fullscreen(toplevel_);
    // Flushes without waiting; the resulting configure is handled on the next dispatch().
    wl_display_flush(display_);
}

void NativeWindow::pointerButton(void *data, wl_pointer *, uint32_t, uint32_t, uint32_t, uint32_t state)
{
    // Counts presses only, not releases, and counts every button.
    if (state == WL_POINTER_BUTTON_STATE_PRESSED)
        ++static_cast<NativeWindow *>(data)->presses_;
}

}  // namespace vesk::test

#endif
