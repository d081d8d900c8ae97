#include "App/AppDelegate.h"
#include "App/LaunchOptions.h"
#include "App/MenuBarTray.h"
#include "App/SingleInstance.h"
#include "Views/Island/NotchWindowController.h"
#include "Base/MainQueue.h"
#include "Base/UnixSignals.h"
#include "Platform/DisplayAccess.h"
#include "Platform/IslandDisplayClaim.h"
#include "Platform/QtPlatformChoice.h"
#include "Platform/UserDefaults.h"
#include "Platform/WaylandSocket.h"
#include "Platform/linux/DBus/BusCalls.h"

#include "VeskVersion.h"

#include <QApplication>
#include <QFontDatabase>
#include <QThreadPool>

#include <fontconfig/fontconfig.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <malloc.h>
#include <thread>

int main(int argc, char *argv[])
{
    // The command line is answered before anything else: the help and the version print without a
    // display, the settings or the single-instance lock.
    const auto options = vesk::LaunchOptions::parse(argc, argv);
    switch (options.action) {
    case vesk::LaunchOptions::Action::help:
        return vesk::LaunchOptions::print(vesk::LaunchOptions::usage(), stdout, stderr);
    case vesk::LaunchOptions::Action::version:
        return vesk::LaunchOptions::print(vesk::LaunchOptions::version(), stdout, stderr);
    case vesk::LaunchOptions::Action::usageError:
        std::fprintf(stderr, "%s\n", options.error.c_str());
        return vesk::LaunchOptions::usageStatus;
    case vesk::LaunchOptions::Action::run:
        break;
    }
    // A session that starts its programs side by side may start Vesk a moment before its
    // compositor's socket is there.
    vesk::waitForWaylandSocket(std::chrono::seconds(5));
    // Wayland where the compositor offers the panels a layer shell, X11 otherwise: only then is it
    // known whether an X display is needed at all.
    vesk::chooseQtPlatform();
    vesk::announceQtFailures();
    if (const std::string reason = vesk::displayUnavailableReason(); !reason.empty()) {
        std::fprintf(stderr, "%s\n", reason.c_str());
        return vesk::LaunchOptions::noDisplayStatus;
    }

    // Frames are images of about a megabyte made and dropped many times a second. Fixed thresholds
    // keep glibc from raising its mmap threshold after the first such image is freed, after which
    // it would hold the freed frames in the heap for good; a few arenas serve the helper threads.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024);
    mallopt(M_ARENA_MAX, 2);

    QApplication app(argc, argv);
    vesk::restoreQtPlatformEnvironment();
    QApplication::setApplicationName(QStringLiteral("Vesk"));
    QApplication::setApplicationVersion(QStringLiteral(VESK_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);
    // Qt's raster engine splits large blends and conversions across its thread pool. The island's
    // frames are small: handing their pieces to other threads costs more (wake-ups, a thread and an
    // arena each) than drawing them here, so the pool keeps one thread.
    QThreadPool::globalInstance()->setMaxThreadCount(1);

    vesk::onUnixSignals({SIGTERM, SIGINT}, [](int) { QCoreApplication::quit(); });
    std::signal(SIGPIPE, SIG_IGN);

    // One Vesk per user and display: a second start asks the running one to come forward.
    vesk::SingleInstance instance;
    if (instance.claim() == vesk::SingleInstance::Role::secondary)
        return 0;
    // One Vesk shows a display's islands, whatever runtime folder (and so socket) it started with.
    if (const auto display = vesk::IslandDisplayClaim::claim(); display.result == vesk::IslandDisplayClaim::Result::taken) {
        std::fprintf(stderr, "%s\n", display.takenMessage().c_str());
        return 0;
    }

    vesk::UserDefaults::setStandard(vesk::UserDefaults::openFile(vesk::UserDefaults::defaultPath()));
    vesk::mainQueue();  // starts the real-time driver on the event loop

    vesk::NotchWindowFactory windows;
    vesk::AppDelegate delegate(windows);
    instance.onReopen = [&delegate] { delegate.reopen(); };
    vesk::MenuBarTray tray([&delegate] { delegate.showSettings(); }, [] { QCoreApplication::quit(); });
    delegate.applicationDidFinishLaunching();
    // Fontconfig reads its configuration and font caches when a font is first matched, and Qt fills
    // its font database from fontconfig's list of every installed font: together many milliseconds.
    // The closed island draws no text, so neither is needed for its first frame; done on a thread
    // alongside the start, they slowed the application object and the claims about as much as
    // they saved. They are done on a thread of their own right after the first frame, long before
    // a pointer can open the island; a font matched meanwhile waits for the list. Declared after
    // the application object, whose font database it is, the thread ends before it.
    std::jthread fonts;
    vesk::WorkItem loadFonts = vesk::mainQueue().after(0, [&fonts] {
        fonts = std::jthread([] {
            FcInit();
            QFontDatabase::families();
        });
    });
    // Whether the desktop has a tray is a question to the session bus that waits for its answer:
    // the icon follows the island's first appearance rather than delaying it, and is asked about
    // only once the bus is seen to answer promptly.
    vesk::WorkItem showTray = vesk::mainQueue().after(0, [&tray, &app] {
        vesk::whenSessionBusAnswers(&app, [&tray] { tray.sync(); });
        vesk::releaseAccessibilityBridge();
    });
    vesk::holdAccessibilityBridge();

    return QApplication::exec();
}
