/*
 * Works out where the running program is installed and which version it reports. When the
 * executable sits in a folder named bin whose parent readBundleFolder accepts, that parent is the
 * bundle and supplies the version and build. Otherwise the compiled-in values are used.
 */
#include "Platform/linux/Devices/ProcBundleInfo.h"

#include "VeskVersion.h"

#include <QDir>
#include <QFileInfo>

namespace vesk {

namespace {

std::string selfExecutable()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().toStdString();
}

}  // namespace

ProcBundleInfo::ProcBundleInfo() : ProcBundleInfo(selfExecutable()) {}

ProcBundleInfo::ProcBundleInfo(const std::string &executable)
{
    const QFileInfo exe(QString::fromStdString(executable));
    const QDir bin = exe.absoluteDir();
    // "/opt/x/bin/vesk" gives the bin folder "/opt/x/bin" and the candidate bundle "/opt/x". An
    // empty path, where the link could not be resolved, skips the lookup.
    if (!executable.empty() && bin.dirName() == QLatin1String("bin")) {
        const QString folder = QFileInfo(bin.absolutePath()).absolutePath();
        if (auto record = readBundleFolder(folder.toStdString())) {
            path_ = folder.toStdString();
            version_ = std::move(record->version);
            build_ = std::move(record->build);
            kind_ = InstallKind::bundle;
            return;
        }
    }
    version_ = VESK_VERSION;
    build_ = std::to_string(VESK_BUILD);
    kind_ = installKindOutsideBundle(executable);
}

}  // namespace vesk
