/*
 * Drives the Updater against a simulated world: a fake bundle, update transport and unpack step
 * all kept in sim_. Before the islands start, "bundle" and "install" record the bundle's version,
 * build and install kind; "start" then builds the Updater from them in makeUpdater and declines
 * the line so the runner still starts the islands. After that, "serve" registers canned replies
 * for the manifest or any URL, and "update" calls Updater methods, flips the folder's writability
 * or swaps how unpacking behaves. addFields reports the updater's observable state, all "none"
 * before an updater exists. While it lives, the updater is installed as the shared one, and the
 * destructor clears that.
 */
#include "ScriptUpdate.h"

#include "ScriptError.h"
#include "ScriptValues.h"

#include "App/SettingsHost.h"
#include "Model/Defaults.h"
#include "Platform/BundleInfo.h"
#include "Services/Updater/UpdateInstaller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace vesk;

namespace {

using Kind = SimUpdateTransport::Reply::Kind;

// Creates missing parent folders first; a failed open or short write is a script error.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw ScriptError("cannot write " + path.toStdString());
}

// An Info.json of ours; a missing entry is left out.
QByteArray bundleInfo(const std::optional<std::string> &version, const std::optional<std::string> &build)
{
    // The identifier is always written; version and build only when given, so a bundle may lack
    // either.
    nlohmann::json info{{"identifier", BundleInfo::identifier}};
    if (version)
        info["version"] = *version;
    if (build)
        info["build"] = *build;
    return QByteArray::fromStdString(info.dump());
}

// Our tree at `build` in the unpack folder, as tar would leave it.
ToolResult tree(const std::string &into, long long build)
{
    // Writes <into>/Vesk/Info.json and a stub bin/vesk; build 42 gives version "1.0.42" and build
    // "42".
    const QString root = QString::fromStdString(into) + "/Vesk";
    writeFile(root + "/Info.json", bundleInfo("1.0." + std::to_string(build), std::to_string(build)));
    writeFile(root + "/bin/vesk", "#!/bin/sh\n");
    return {};
}

// Reads the whole file; failing to open it is a script error.
QByteArray readFile(const std::string &path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        throw ScriptError("cannot read " + path);
    return file.readAll();
}

}  // namespace

ScriptUpdate::ScriptUpdate(ScriptWorld &world) : world_(world)
{
    // Captures `this`, so the build is read from manifestBuild_ at unpack time and follows the
    // latest served manifest.
    sim_.unpack = [this](const std::string &into) { return tree(into, manifestBuild_); };
}

ScriptUpdate::~ScriptUpdate()
{
    // Clears the shared updater only if this object installed one.
    if (updater_)
        Updater::setShared(nullptr);
}

void ScriptUpdate::makeUpdater()
{
    const QString home = QDir::homePath();
    const std::string bundle = (home + "/Apps/Vesk").toStdString();
    // Every kind reaches the simulated bundle, but only the bundle kind writes Info.json under
    // ~/Apps/Vesk and sets a path.
    sim_.bundle.setInstallKind(installKind_);
    if (installKind_ == InstallKind::bundle) {
        writeFile(QString::fromStdString(bundle) + "/Info.json",
                  bundleInfo(hasVersion_ ? std::optional(bundleVersion_) : std::nullopt,
                             hasBuild_ ? std::optional(bundleBuild_) : std::nullopt));
        sim_.bundle.setPath(bundle);
    }
    // An omitted version or build becomes JSON null.
    sim_.bundle.setVersion(hasVersion_ ? nlohmann::json(bundleVersion_) : nlohmann::json());
    sim_.bundle.setBuild(hasBuild_ ? nlohmann::json(bundleBuild_) : nlohmann::json());
    // The environment's switches as the application reads them, on the simulated world.
    Updater::Config live = Updater::Config::live();
    // Simulated transport and folders, but the manifest URL, key and debug switch come from the
    // live configuration.
    Updater::Config config = sim_.config(updatesFolder());
    config.manifestUrl = live.manifestUrl;
    config.publicKey = live.publicKey;
    config.debugSwitch = live.debugSwitch;
    updater_ = std::make_unique<Updater>(std::move(config));
    updater_->useSettings({settings::automaticUpdates, settings::installUpdatesAutomatically});
    // As the application does: the islands close, and 0.4 s later it asks to terminate.
    updater_->quitGracefully = [this] {
        quit_ = true;
        quitItem_ = vesk::mainQueue().after(0.4, [this] {
            // Terminates only if a settings host is reachable and has a terminate hook.
            vesk::SettingsHost *host = world_.settingsHost ? world_.settingsHost() : nullptr;
            if (host && host->terminate)
                host->terminate();
        });
    };
    Updater::setShared(updater_.get());
}

bool ScriptUpdate::execute(const std::string &verb, const std::string &line, size_t &pos)
{
    // Only a "start" seen before the world has started builds the updater.
    if (verb == "start" && !world_.started()) {
        makeUpdater();
        return false;  // the runner starts the islands
    }
    if (verb == "bundle") {
        // Must come before "start", since makeUpdater reads these settings.
        world_.requireNotStarted(verb);
        bundleVerb(line, pos);
        return true;
    }
    if (verb == "install") {
        world_.requireNotStarted(verb);
        installVerb(line, pos);
        return true;
    }
    if (verb != "serve" && verb != "update")
        return false;
    // These use updater_, which "start" builds.
    world_.requireStarted(verb);
    if (verb == "serve")
        serveVerb(line, pos);
    else
        updateVerb(line, pos);
    return true;
}

void ScriptUpdate::bundleVerb(const std::string &line, size_t &pos)
{
    // Both words are required; "-" omits one, e.g. "bundle 1.2 -" gives a version and no build.
    const std::string version = script::nextWord(line, pos);
    const std::string build = script::nextWord(line, pos);
    if (version.empty() || build.empty() || !script::rest(line, pos).empty())
        throw ScriptError("bundle takes VERSION BUILD (\"-\" leaves one out)");
    hasVersion_ = version != "-";
    hasBuild_ = build != "-";
    bundleVersion_ = version;
    bundleBuild_ = build;
}

void ScriptUpdate::installVerb(const std::string &line, size_t &pos)
{
    static const std::map<std::string, InstallKind> kinds = {{"bundle", InstallKind::bundle},
                                                             {"package", InstallKind::package},
                                                             {"make-install", InstallKind::makeInstall},
                                                             {"build-tree", InstallKind::buildTree}};
    // Unknown kinds and trailing text are both script errors.
    const auto kind = kinds.find(script::nextWord(line, pos));
    if (kind == kinds.end() || !script::rest(line, pos).empty())
        throw ScriptError("install takes bundle, package, make-install or build-tree");
    installKind_ = kind->second;
}

void ScriptUpdate::serveVerb(const std::string &line, size_t &pos)
{
    const std::string what = script::nextWord(line, pos);
    const std::string kind = script::nextWord(line, pos);
    if (what.empty() || kind.empty())
        throw ScriptError("serve takes manifest|URL and body TEXT, file PATH, nolength PATH, error or stall");
    // "manifest" means the configured manifest URL; anything else is parsed as a URL.
    const QUrl url = what == "manifest" ? updater_->config().manifestUrl : QUrl(QString::fromStdString(what));
    SimUpdateTransport::Reply reply;
    // Takes the rest of the line as a path, resolved against the script's folder unless it begins
    // with '/'.
    auto path = [&] {
        const std::string file = script::rest(line, pos);
        if (file.empty())
            throw ScriptError("serve " + kind + " needs a file");
        return file.front() == '/' ? file : world_.folder() + "/" + file;
    };
    if (kind == "body") {
        // Keeps the default reply kind; the bytes are the rest of the line as written.
        reply.bytes = QByteArray::fromStdString(script::rest(line, pos));
    } else if (kind == "file" || kind == "nolength") {
        // "file" serves a normal body, "nolength" the same bytes with the no-length kind.
        reply.kind = kind == "file" ? Kind::body : Kind::noLength;
        reply.bytes = readFile(path());
    } else if (kind == "error" || kind == "stall") {
        if (!script::rest(line, pos).empty())
            throw ScriptError("unexpected text after \"serve " + what + " " + kind + "\"");
        reply.kind = kind == "error" ? Kind::error : Kind::stall;
    } else {
        throw ScriptError("serve takes body TEXT, file PATH, nolength PATH, error or stall");
    }
    if (what == "manifest") {
        // The tree that `update unpack ok` leaves is at the manifest's build.
        const auto manifest = UpdateManifest::decode(reply.bytes.toStdString());
        // A manifest that fails to decode leaves manifestBuild_ as it was.
        if (manifest)
            manifestBuild_ = manifest->build;
    }
    sim_.transport->serve(url, std::move(reply));
}

void ScriptUpdate::updateVerb(const std::string &line, size_t &pos)
{
    Updater &u = *updater_;
    // Both words are read up front: noArgument rejects a second word for forms that take none, and
    // noMore at the end rejects anything further.
    const std::string what = script::nextWord(line, pos);
    const std::string argument = script::nextWord(line, pos);
    auto noMore = [&] {
        if (!script::rest(line, pos).empty())
            throw ScriptError("unexpected text after \"update " + what + "\"");
    };
    auto noArgument = [&] {
        if (!argument.empty())
            throw ScriptError("unexpected text after \"update " + what + "\": " + argument);
    };
    if (what == "on") {
        noArgument();
        // Shows ready at one build past the current one: current build 7 gives "1.0.8".
        u.showReady("1.0." + std::to_string(u.currentBuild() + 1), std::nullopt, false);
    } else if (what == "off") {
        noArgument();
        // Back to idle, with any what's-new record cleared.
        u.setPhase(Updater::Phase::idle());
        u.setWhatsNew(std::nullopt);
    } else if (what == "start" || what == "wake" || what == "later" || what == "install" || what == "nice") {
        noArgument();
        if (what == "start")
            u.start();
        else if (what == "wake")
            sim_.wake();
        else if (what == "later")
            u.postpone();
        else if (what == "install")
            u.install();
        else
            u.setWhatsNew(std::nullopt);
    } else if (what == "check") {
        if (!argument.empty() && argument != "manual")
            throw ScriptError("update check takes nothing or \"manual\"");
        // Manual only when the argument is exactly "manual".
        u.check(argument == "manual");
    } else if (what == "key") {
        if (argument.empty())
            throw ScriptError("update key takes a Base64 public key");
        u.usePublicKey(argument);
    } else if (what == "folder") {
        if (argument != "writable" && argument != "readonly")
            throw ScriptError("update folder takes \"writable\" or \"readonly\"");
        sim_.writable = argument == "writable";
    } else if (what == "unpack") {
        if (argument == "ok") {
            // Restores the default, which follows manifestBuild_.
            sim_.unpack = [this](const std::string &into) { return tree(into, manifestBuild_); };
        } else if (argument == "empty") {
            sim_.unpack = [](const std::string &into) {
                // Leaves only a Readme, with no Vesk tree.
                writeFile(QString::fromStdString(into) + "/Readme", "not a bundle");
                return ToolResult{};
            };
        } else if (argument == "build") {
            // Captures N by value, so later manifests don't change it.
            const long long build = script::integer(script::nextWord(line, pos));
            sim_.unpack = [build](const std::string &into) { return tree(into, build); };
        } else if (argument == "fail") {
            // Takes the whole rest as the message and moves `pos` to the end so the final check
            // passes.
            const std::string text = script::rest(line, pos);
            pos = line.size();
            sim_.unpack = [text](const std::string &) { return ToolResult{std::nullopt, 2, text}; };
        } else {
            throw ScriptError("update unpack takes ok, empty, build N or fail TEXT");
        }
    } else {
        throw ScriptError("update takes on, off, phase JSON, start, check [manual], wake, later, install, nice, "
                          "key BASE64, folder writable|readonly or unpack ok|empty|build N|fail TEXT");
    }
    noMore();
}

void ScriptUpdate::addFields(std::map<std::string, std::string> &f) const
{
    // Wall time now, so installsIn is reported relative to it.
    const double wallNow = world_.time.wallNow();
    auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
    // No updater yet: every field reads "none".
    if (!updater_) {
        for (const char *name : {"phase", "version", "progress", "message", "postponed", "installsIn", "whatsNew",
                                 "notes", "image", "wantsIsland", "gets", "quit"})
            f[name] = "none";
        return;
    }
    const Updater &u = *updater_;
    const Updater::Phase &phase = u.phase().peek();
    using Case = Updater::Phase::Case;
    // Only these phases carry a version.
    const bool hasVersion = phase.kind == Case::downloading || phase.kind == Case::ready || phase.kind == Case::installing;
    f["phase"] = phase.caseName();
    f["version"] = hasVersion ? phase.version : "none";
    f["progress"] = phase.kind == Case::downloading ? script::compact(phase.progress) : "none";
    // JSON-quoted so spaces in the message stay readable.
    f["message"] = phase.kind == Case::failed ? script::jsonString(phase.message) : "none";
    f["postponed"] = flag(u.isPostponed().peek());
    const auto &at = u.installsAt().peek();
    // Seconds until installing; installsAt 1010 with now 1000 gives "10".
    f["installsIn"] = at ? script::compact(*at - wallNow) : "none";
    const auto &record = u.whatsNew().peek();
    f["whatsNew"] = record ? record->version : "none";
    f["notes"] = std::to_string(u.notes().peek().size());
    const auto &image = u.downloadedImage().peek();
    // Only the file name of the downloaded image, not its folder.
    f["image"] = image ? QFileInfo(QString::fromStdString(*image)).fileName().toStdString() : "none";
    f["wantsIsland"] = flag(u.wantsIsland().peek());
    f["gets"] = std::to_string(u.requestCount());
    // Set by quitGracefully above.
    f["quit"] = flag(quit_);
}
