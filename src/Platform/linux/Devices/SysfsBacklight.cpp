/*
 * Picks one backlight device, reads its level as current over maximum, and sets it either through
 * logind's SetBrightness on the system bus or by writing the brightness file. logindRuns chooses
 * the route at each write. It creates the name watch lazily, only after the system bus has
 * answered its probe. The file also holds the backlight service behind backlight() and
 * setBacklight().
 */
#include "Platform/linux/Devices/SysfsBacklight.h"

#include "Platform/linux/DBus/BusCalls.h"
#include "Platform/linux/DBus/DBusNames.h"
#include "Platform/linux/DBus/SystemBusProbe.h"

#include "Platform/InstalledService.h"
#include "Base/Log.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk {

namespace {

int typeRank(const std::optional<std::string> &type)
{
    if (type == "firmware")
        return 0;
    if (type == "platform")
        return 1;
    if (type == "raw")
        return 2;
    return -1;
}

}  // namespace

std::string chooseBacklight(const std::string &sysRoot)
{
    const std::string folder = sysRoot + "/class/backlight";
    std::string best;
    // Starting at 3 lets only ranks 0 to 2 win, so a device with an unknown or unreadable type
    // (-1) is never chosen. The strict < keeps the first of a rank.
    int bestRank = 3;
    for (const auto &name : listFolder(folder)) {  // sorted: the first of a rank wins a tie
        const int rank = typeRank(readSysfsValue(folder + "/" + name + "/type"));
        if (rank >= 0 && rank < bestRank) {
            bestRank = rank;
            best = folder + "/" + name;
        }
    }
    return best;
}

SysfsBacklight::SysfsBacklight(std::string sysRoot, bool useLogind)
    : folder_(chooseBacklight(sysRoot)), useLogind_(useLogind), actual_(std::string()), max_(std::string())
{
    if (folder_.empty())
        return;
    // The last path component, which writeLogind passes to logind as the device name.
    name_ = folder_.substr(folder_.rfind('/') + 1);
    // The choice between actual_brightness and brightness is made once, by whether the former
    // reads now.
    const bool hasActual = bool(readSysfsValue(folder_ + "/actual_brightness"));
    actual_ = SysfsAttribute(folder_ + (hasActual ? "/actual_brightness" : "/brightness"));
    max_ = SysfsAttribute(folder_ + "/max_brightness");
}

std::optional<int64_t> SysfsBacklight::maximum() const
{
    if (knownMax_)
        return knownMax_;
    const auto max = max_.readInteger();
    // A missing or non-positive maximum is not cached, so it is read again at the next call.
    if (!max || *max <= 0)
        return std::nullopt;
    knownMax_ = max;
    return max;
}

std::optional<int64_t> SysfsBacklight::current() const
{
    const auto value = actual_.readInteger();
    if (!value || *value < 0)
        return std::nullopt;
    return value;
}

std::optional<float> SysfsBacklight::level() const
{
    if (folder_.empty())
        return std::nullopt;
    const auto max = maximum();
    const auto value = max ? current() : std::nullopt;
    if (!value)
        return std::nullopt;
    // Caps the level at 1 where the current value reads above the maximum.
    return std::min(1.0f, float(*value) / float(*max));
}

int64_t SysfsBacklight::rawValue(float level, int direction, int64_t current, int64_t max)
{
    int64_t value = std::llround(double(std::clamp(level, 0.0f, 1.0f)) * double(max));
    // Take max 10, current 3, level 0.32 and direction +1: round(3.2) is 3, not above current, so
    // 4 is used. On a panel with more than coarseSteps steps, the rounded value stands. The clamp
    // then keeps current − 1 from going below 0.
    if (max <= coarseSteps) {
        if (direction > 0 && value <= current)
            value = current + 1;
        else if (direction < 0 && value >= current)
            value = current - 1;
    }
    return std::clamp<int64_t>(value, 0, max);
}

SysfsBacklight::~SysfsBacklight() = default;

bool SysfsBacklight::logindRuns() const
{
    if (!useLogind_)
        return false;
    // A bus that has not answered the probe (or never will) is not asked: it would hold the key
    // press that asked for the change. Whether logind runs is followed from then on, and until its
    // owner is known the file is written as without it.
    if (!systemBusAnswered())
        return false;
    // Created on first need and kept, so later calls only ask whether login1 has an owner.
    if (!logind_) {
        auto bus = systemBusConnection();
        if (!bus.isConnected())
            return false;
        logind_ = std::make_unique<BusNameWatch>(bus, dbus::login1::service);
    }
    return logind_->hasOwner();
}

bool SysfsBacklight::canWrite() const
{
    if (folder_.empty())
        return false;
    // Without logind, writing needs write permission on the brightness file.
    return logindRuns() || ::access((folder_ + "/brightness").c_str(), W_OK) == 0;
}

std::optional<float> SysfsBacklight::setLevel(float level, int direction)
{
    const auto max = folder_.empty() ? std::nullopt : maximum();
    if (!max)
        return std::nullopt;
    // A current value that cannot be read counts as 0, so an upward step on a coarse panel goes to
    // 1.
    const int64_t value = rawValue(level, direction, current().value_or(0), *max);
    const bool written = logindRuns() ? writeLogind(value) : writeFile(value);
    if (!written)
        return std::nullopt;
    // Reports the level actually set, 4/10 = 0.4 in the example above, rather than the level asked
    // for.
    return float(value) / float(*max);
}

bool SysfsBacklight::writeLogind(int64_t value) const
{
    auto message = QDBusMessage::createMethodCall(dbus::login1::service, dbus::login1::sessionPath,
                                                  dbus::login1::sessionInterface,
                                                  QStringLiteral("SetBrightness"));
    // The arguments are the subsystem, the device name and the raw value as unsigned 32 bits;
    // rawValue keeps the value within 0 to max.
    message << QStringLiteral("backlight") << QString::fromStdString(name_) << uint32_t(value);
    // Sent without waiting: logind runs and the session may set its backlight, so the level is
    // taken as set; a refusal shows when the level is next read.
    callBus(systemBusConnection(), message, logindTimeoutMs, logind_.get(), [](const QDBusMessage &reply) {
        if (reply.type() == QDBusMessage::ErrorMessage)
            log("logind did not set the backlight: " + reply.errorMessage().toStdString());
    });
    return true;
}

bool SysfsBacklight::writeFile(int64_t value) const
{
    // O_NONBLOCK keeps the open from waiting on a FIFO. The fstat below then refuses anything that
    // is not a regular file.
    const int fd = ::open((folder_ + "/brightness").c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (ok) {
        const std::string text = std::to_string(value) + "\n";
        ssize_t written;
        // Retries when a signal interrupts the write; a short write counts as a failure.
        do
            written = ::write(fd, text.data(), text.size());
        while (written < 0 && errno == EINTR);
        ok = written == ssize_t(text.size());
    }
    ::close(fd);
    return ok;
}

namespace {
InstalledService<Backlight, SysfsBacklight> installed;
}

Backlight &backlight() { return installed.get(); }
void setBacklight(Backlight *service) { installed.install(service); }

}  // namespace vesk
