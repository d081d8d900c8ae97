/*
 * Maps audio transports to and from their lowercase text names through one table, and hands out
 * the installed audio-device service held in `installed`.
 */
#include "Platform/AudioDevices.h"

#include "Platform/InstalledService.h"

#include "Platform/linux/Pulse/PulseAudioOutputs.h"

namespace vesk {

namespace {
InstalledService<AudioDevices, PulseAudioOutputs> installed;

// One table serves both directions, so each name added here is written and read back alike;
// `other` is listed too, so it round-trips.
constexpr std::pair<AudioTransport, const char *> kTransportNames[] = {
    {AudioTransport::builtin, "builtin"}, {AudioTransport::bluetooth, "bluetooth"}, {AudioTransport::usb, "usb"},
    {AudioTransport::hdmi, "hdmi"},       {AudioTransport::network, "network"},     {AudioTransport::other, "other"},
};
}  // namespace

QString transportName(AudioTransport transport)
{
    for (auto &[t, name] : kTransportNames) {
        if (t == transport)
            return QString::fromLatin1(name);
    }
    // A transport missing from the table is written as "other", the same name `other` itself has.
    return QStringLiteral("other");
}

std::optional<AudioTransport> transportNamed(const QString &name)
{
    for (auto &[t, n] : kTransportNames) {
        if (name == QLatin1String(n))
            return t;
    }
    // The match is exact and case-sensitive: an unknown name such as "USB" gives none, not
    // `other`.
    return std::nullopt;
}

AudioDevices &audioDevices() { return installed.get(); }

void setAudioDevices(AudioDevices *service) { installed.install(service); }

}  // namespace vesk
