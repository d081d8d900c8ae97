/*
 * Builds the running application's updater configuration from build constants and environment
 * variables, and supplies the platform hooks the installer calls: a writability test, a detached
 * swap launcher, an archive opener and the process id. A debug URL replaces the manifest address
 * only when isAllowedUpdateUrl accepts it, and a debug key replaces the release key only for a
 * loopback URL.
 */
#include "Services/Updater/Updater.h"

#include "Base/Background.h"
#include "Base/Log.h"
#include "Platform/BundleInfo.h"
#include "Platform/SwipeSource.h"
#include "Services/Updater/UpdateTexts.h"

#include "VeskVersion.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>

#include <unistd.h>

#include <cstdlib>

namespace vesk {

namespace {

// The public half of the key that signs releases (Ed25519, standard Base64).
constexpr const char *kReleaseKey = "pZXbq2aUljpsCQdk6En6nU326MVkKE58KHr81ZxvCBY=";

std::optional<std::string> environment(const char *name)
{
    const char *value = std::getenv(name);
    // An unset variable gives nullopt; a set one is copied into the string, so later environment
    // changes don't affect it.
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// Runs on the main thread of the Qt application, which owns every updater field.
void onMainThread(std::function<void()> fn)
{
    // A queued call always waits for the application object's event loop, even when made from the
    // main thread itself.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

}  // namespace

std::string update_texts::couldNotInstall()
{
    return "The update couldn't be installed. Download it from " + QUrl(QStringLiteral(VESK_WEBSITE)).host().toStdString() +
           ".";
}

Updater::Config Updater::Config::live()
{
    Config c;
    c.manifestUrl = QUrl(QStringLiteral(VESK_WEBSITE "/update.json"));
    c.publicKey = kReleaseKey;
    if (const auto debugUrl = environment("VESK_DEBUG_UPDATE_URL")) {
        // StrictMode makes a malformed value parse as invalid instead of being silently repaired,
        // so it fails the check below.
        const QUrl url(QString::fromStdString(*debugUrl), QUrl::StrictMode);
        if (isAllowedUpdateUrl(url)) {
            c.manifestUrl = url;
            // A key of one's own only against one's own server.
            if (const auto key = environment("VESK_DEBUG_UPDATE_KEY"); key && isLoopbackUrl(url))
                c.publicKey = *key;
        } else {
            log("ignoring VESK_DEBUG_UPDATE_URL " + *debugUrl + ": only https or http to a loopback host");
        }
    }
    c.bundle = &bundleInfo();
    c.folder = updatesFolder();
    c.transport = makeBundledUpdateTransport();
    c.background = inBackground;
    // access returns 0 only when the process may write there.
    c.install.isWritable = [](const std::string &folder) { return ::access(folder.c_str(), W_OK) == 0; };
    c.install.startSwap = [](const std::vector<std::string> &arguments) -> std::optional<std::string> {
        // A session of its own, so the swap outlives the application and whatever ends its group.
        QStringList args;
        for (const auto &a : arguments)
            args << QString::fromStdString(a);
        QProcess process;
        process.setProgram(QStringLiteral("/usr/bin/setsid"));
        // The whole argument list goes to setsid, so its first element is the program setsid runs.
        process.setArguments(args);
        process.setStandardInputFile(QProcess::nullDevice());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        // startDetached lets the swap keep running after this local QProcess is destroyed.
        if (!process.startDetached())
            return process.errorString().toStdString();
        return std::nullopt;
    };
    c.install.openArchive = [](const std::string &archive) {
        // Posting to the main thread lets openArchive be called from any thread.
        onMainThread([archive] { QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(archive))); });
    };
    c.install.processID = ::getpid();
    c.wake = &swipeSource().woke;
    c.debugSwitch = environment("VESK_DEBUG_UPDATE");
    return c;
}

}  // namespace vesk
