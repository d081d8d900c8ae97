/*
 * Builds an Updater::Config whose hooks all lead back into this world. It shares the world's
 * bundle, transport and wake signal, and records swaps and opened archives instead of acting on
 * them.
 */
#include "Services/Updater/SimUpdater.h"

#include <algorithm>

namespace vesk {

SimUpdaterWorld::SimUpdaterWorld()
{
    bundle.setVersion("1.0");
    bundle.setBuild("0");
    unpack = [](const std::string &) { return ToolResult{}; };
}

Updater::Config SimUpdaterWorld::config(const std::string &folder)
{
    Updater::Config c;
    c.manifestUrl = QUrl(QStringLiteral("https://vesk.example/update.json"));
    c.bundle = &bundle;
    c.folder = folder;
    c.transport = transport;
    // The job runs at once on the caller; only the function it returns is posted.
    c.background = [](std::function<std::function<void()>()> job) { mainQueue().post(job()); };
    c.install.run = [this](const std::string &path, const std::vector<std::string> &args) {
        // Only /bin/tar with a value after -C reaches unpack: args {-x, -C, /d} call unpack(/d),
        // and any other call fails with that message.
        const auto into = std::find(args.begin(), args.end(), "-C");
        if (path != "/bin/tar" || into == args.end() || into + 1 == args.end())
            return ToolResult{"no such tool: " + path, 0, {}};
        return unpack(*(into + 1));
    };
    c.install.isWritable = [this](const std::string &) { return writable; };
    c.install.startSwap = [this](const std::vector<std::string> &args) -> std::optional<std::string> {
        swaps.push_back(args);
        // nullopt tells the installer the swap started.
        return std::nullopt;
    };
    c.install.openArchive = [this](const std::string &archive) { opened.push_back(archive); };
    c.install.processID = processID;
    c.wake = &wake;
    return c;
}

}  // namespace vesk
