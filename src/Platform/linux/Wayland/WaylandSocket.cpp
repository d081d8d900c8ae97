/*
 * Works out the Wayland compositor's socket path from the environment, waits a bounded time for
 * that socket to appear, and puts a handler in front of Qt's messages that first logs two fatal
 * failures in plain words. The handler then passes each message on to the handler that was
 * installed before it or, when there was none, prints it to stderr formatted as Qt formats it.
 */
#include "Platform/WaylandSocket.h"

#include "Base/Log.h"

#include <QtGlobal>
#include <QString>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>

namespace vesk {

std::string waylandSocketPath(const char *display, const char *runtimeFolder)
{
    // An unset or empty display gives an empty path, which callers take as nothing to wait for or
    // to name.
    if (!display || !*display)
        return {};
    // An absolute display is already the socket's path; a relative one such as wayland-0 is joined
    // to the runtime folder with one slash.
    if (display[0] == '/')
        return display;
    if (!runtimeFolder || !*runtimeFolder)
        return {};
    std::string path = runtimeFolder;
    if (path.back() != '/')
        path += '/';
    return path + display;
}

std::string waylandSocketPath() { return waylandSocketPath(std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_RUNTIME_DIR")); }

void waitForWaylandSocket(std::chrono::milliseconds patience)
{
    // A connection handed over as an open descriptor has no socket file to wait for.
    if (const char *handed = std::getenv("WAYLAND_SOCKET"); handed && *handed)
        return;
    // A platform chosen for Qt other than Wayland needs no compositor.
    if (const char *platform = std::getenv("QT_QPA_PLATFORM"); platform && *platform && std::string_view(platform).rfind("wayland", 0) != 0)
        return;
    const std::string path = waylandSocketPath();
    if (path.empty())
        return;
    // The first look costs one stat; a socket that is missing is looked for every 50 ms.
    const auto deadline = std::chrono::steady_clock::now() + patience;
    struct stat info {};
    // Any failing stat keeps it waiting until the deadline, and it returns quietly either way,
    // found or not.
    while (::stat(path.c_str(), &info) != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

namespace {

QtMessageHandler qtHandler = nullptr;

void handleQtMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Qt's words when the compositor's end of its connection is gone, or the connection failed.
    if (message.startsWith(QLatin1String("The Wayland connection"))) {
        const std::string socket = waylandSocketPath();
        log("the connection to the Wayland compositor" + (socket.empty() ? std::string() : " at " + socket)
            + " is lost (the compositor ended); Vesk ends with it");
    } else if (message.startsWith(QLatin1String("This application failed to start because no Qt platform plugin"))) {
        const char *platform = std::getenv("QT_QPA_PLATFORM");
        log(std::string("Qt cannot show windows here: its platform plugin") + (platform ? std::string(" \"") + platform + "\"" : "")
            + " is missing or cannot start (on Wayland it comes with the package qt6-wayland)");
    }
    if (qtHandler)
        qtHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

}  // namespace

// Messages Qt writes before this call do not pass through the handler.
void announceQtFailures() { qtHandler = qInstallMessageHandler(handleQtMessage); }

}  // namespace vesk
