/*
 * Parses a bundle's Info.json into a BundleRecord, reads its version and build leniently as the
 * updater does, and tells from files near the executable how a program outside a bundle was
 * installed. readBundleFolder reads one byte past the size limit so that readBundleRecord can tell
 * an oversized file and refuse it.
 */
#include "Platform/BundleInfo.h"

#include "Platform/JsonText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <limits>

namespace vesk {

namespace {
constexpr qint64 kMaxInfoBytes = 64 * 1024;
}

std::optional<BundleRecord> readBundleRecord(std::string_view bytes)
{
    // Checked before parsing, so an oversized input is never parsed at all.
    if (bytes.size() > size_t(kMaxInfoBytes))
        return std::nullopt;
    const nlohmann::json root = parseUntrustedJson(bytes);
    if (!root.is_object())
        return std::nullopt;
    const auto id = root.find("identifier");
    // The identifier must be a string equal to ours; a number or another program's identifier is
    // refused.
    if (id == root.end() || !id->is_string() || id->get_ref<const std::string &>() != BundleInfo::identifier)
        return std::nullopt;
    BundleRecord record;
    // A missing entry leaves the field a default json, which is null.
    if (auto it = root.find("version"); it != root.end())
        record.version = *it;
    if (auto it = root.find("build"); it != root.end())
        record.build = *it;
    return record;
}

std::string bundleVersion(const nlohmann::json &version)
{
    return version.is_string() ? version.get<std::string>() : std::string("1.0");
}

std::int64_t bundleBuild(const nlohmann::json &build)
{
    if (!build.is_string())
        return 0;
    const std::string &text = build.get_ref<const std::string &>();
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // A bare sign or empty text reads as 0.
    if (i == text.size())
        return 0;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return 0;
        const int digit = c - '0';
        // Accumulated negatively so that the smallest int64 fits; too many digits read as 0.
        if (value < (std::numeric_limits<std::int64_t>::min() + digit) / 10)
            return 0;
        // For "123", value goes 0, -1, -12, -123; the sign flip below makes 123.
        value = value * 10 - digit;
    }
    if (!negative) {
        // "9223372036854775808" fits only as a negative, so without a '-' it reads as 0.
        if (value == std::numeric_limits<std::int64_t>::min())
            return 0;
        value = -value;
    }
    return value;
}

std::optional<BundleRecord> readBundleFolder(const std::string &folder)
{
    QFile file(QString::fromStdString(folder + "/" + BundleInfo::infoFileName));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Reading kMaxInfoBytes + 1 bytes lets readBundleRecord tell a file over the limit from one
    // exactly at it.
    const QByteArray bytes = file.read(kMaxInfoBytes + 1);
    return readBundleRecord(std::string_view(bytes.constData(), size_t(bytes.size())));
}

InstallKind installKindOutsideBundle(const std::string &executable)
{
    if (executable.empty())
        return InstallKind::package;
    const QDir folder = QFileInfo(QString::fromStdString(executable)).absoluteDir();
    if (QFileInfo::exists(folder.filePath(QStringLiteral("CMakeCache.txt"))))
        return InstallKind::buildTree;
    // The folder above the executable's: for /opt/x/bin/vesk this is /opt/x.
    const QString prefix = QFileInfo(folder.absolutePath()).absolutePath();
    if (QFileInfo::exists(prefix + QStringLiteral("/lib/vesk/installed-files")))
        return InstallKind::makeInstall;
    return InstallKind::package;
}

}  // namespace vesk
