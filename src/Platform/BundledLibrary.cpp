/*
 * Looks for a library by file name beside the running executable, found through /proc/self/exe,
 * then in ../lib/vesk from there; the first regular file found wins and is returned as a canonical
 * path.
 */
#include "Platform/BundledLibrary.h"

#include <QDir>
#include <QFileInfo>

namespace vesk {

std::optional<std::string> bundledLibraryPath(const QString &fileName)
{
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QDir folder = QFileInfo(program).absoluteDir();
    for (const QString &candidate : {folder.filePath(fileName), folder.filePath(QStringLiteral("../lib/vesk/") + fileName)}) {
        const QFileInfo info(candidate);
        if (info.isFile())
            return info.canonicalFilePath().toStdString();
    }
    return std::nullopt;
}

}  // namespace vesk
