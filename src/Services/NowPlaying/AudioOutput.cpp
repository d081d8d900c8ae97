/*
 * Turns the audio service's outputs into Device entries, each with a chosen symbol and a wireless
 * flag, and forwards the service's two change signals to one callback. symbol() tries name rules
 * from the most specific to the least, then the transport, then name keywords. firstKnown()
 * resolves each candidate against the lookup installed by setSymbolLookup(). The lookup and the
 * observation record are process-wide statics, and one registration is kept per live service.
 */
#include "Services/NowPlaying/AudioOutput.h"

#include <QDir>
#include <QFile>

#include <initializer_list>

namespace vesk {

namespace {

// Empty until setSymbolLookup() installs a test; while empty, firstKnown() accepts every
// candidate.
std::function<bool(const QString &)> &symbolLookup()
{
    static std::function<bool(const QString &)> lookup;
    return lookup;
}

// The service last observed, held weakly so that a destroyed service reads as expired, and the two
// connections made for it.
struct Observation {
    std::weak_ptr<const void> service;
    Connection outputs;
    Connection defaultOutput;
};

Observation &observation()
{
    static Observation o;
    return o;
}

// With only "beats.earphones" known, {"beats.studiobuds", "beats.earphones"} gives
// "beats.earphones"; "headphones" is returned only when no candidate passes.
QString firstKnown(std::initializer_list<const char *> candidates)
{
    const auto &exists = symbolLookup();
    for (const char *c : candidates) {
        const QString name = QString::fromLatin1(c);
        if (!exists || exists(name))
            return name;
    }
    return QStringLiteral("headphones");
}

bool holdsAny(const QString &name, std::initializer_list<const char *> keywords)
{
    for (const char *k : keywords) {
        if (name.contains(QString::fromUtf8(k)))
            return true;
    }
    return false;
}

// An unopenable file gives an empty string, so a missing sysfs attribute never equals an expected
// value.
QString readLine(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readLine()).trimmed();
}

}  // namespace

std::vector<AudioOutput::Device> AudioOutput::devices(AudioDevices &service)
{
    std::vector<Device> list;
    // Read once before the loop; isLaptop() caches it for the whole process anyway.
    const bool laptop = isLaptop();
    for (const auto &d : service.outputs())
        list.push_back({d.id, d.name, symbol(d.name, d.transport, laptop), d.isWireless()});
    return list;
}

void AudioOutput::observe(AudioDevices &service, std::function<void()> onChange)
{
    auto &o = observation();
    // The same live service as before is already connected; an expired or different one gets fresh
    // connections in place of the stored ones.
    if (!o.service.expired() && o.service.lock() == service.lifetime().lock())
        return;
    o.service = service.lifetime();
    // Both signals share one heap-held callback, so each lambda copies only the pointer.
    auto shared = std::make_shared<std::function<void()>>(std::move(onChange));
    o.outputs = service.outputsChanged.connect([shared] { (*shared)(); });
    o.defaultOutput = service.defaultOutputChanged.connect([shared] { (*shared)(); });
}

QString AudioOutput::symbol(const QString &deviceName, AudioTransport transport, bool laptop)
{
    // Compared lowercased and most specific first: "airpods max" and "airpods pro" must be tested
    // before "airpods", which also matches them.
    const QString name = deviceName.toLower();
    if (name.contains(QLatin1String("airpods max")))
        return firstKnown({"airpodsmax"});
    if (name.contains(QLatin1String("airpods pro")))
        return firstKnown({"airpodspro"});
    if (name.contains(QLatin1String("airpods")))
        return firstKnown({"airpods"});
    if (name.contains(QLatin1String("studio buds")))
        return firstKnown({"beats.studiobuds", "beats.earphones"});
    if (name.contains(QLatin1String("powerbeats")))
        return firstKnown({"beats.powerbeatspro", "beats.earphones"});
    if (name.contains(QLatin1String("beats fit")))
        return firstKnown({"beats.fitpro", "beats.earphones"});
    if (holdsAny(name, {"beats solo", "beats studio"}))
        return firstKnown({"beats.headphones"});
    if (name.contains(QLatin1String("beats")))
        return firstKnown({"beats.earphones"});
    if (name.contains(QLatin1String("homepod mini")))
        return firstKnown({"homepodmini.fill", "homepod.fill"});
    if (name.contains(QLatin1String("homepod")))
        return firstKnown({"homepod.fill"});

    // Without a name match the transport decides; usb and other fall through to the keyword checks
    // after the switch.
    switch (transport) {
    case AudioTransport::network:
        // A network output is the counterpart of an AirPlay receiver.
        return firstKnown({"airplayaudio"});
    case AudioTransport::builtin:
        // A built-in output named with "phone" or "hörer" is a headphone jack, not the computer
        // itself.
        if (holdsAny(name, {"phone", "hörer"}))
            return firstKnown({"headphones"});
        return laptop ? firstKnown({"macbook"}) : firstKnown({"desktopcomputer"});
    case AudioTransport::hdmi:
        return firstKnown({"display"});
    case AudioTransport::bluetooth:
        if (holdsAny(name, {"speaker", "boom", "soundlink"}))
            return firstKnown({"hifispeaker.fill"});
        return firstKnown({"headphones"});
    case AudioTransport::usb:
    case AudioTransport::other:
        break;
    }
    if (holdsAny(name, {"headset", "headphone", "kopfhörer"}))
        return firstKnown({"headphones"});
    return firstKnown({"hifispeaker.fill"});
}

bool AudioOutput::isLaptop()
{
    // A function-local static, so the folder is scanned on the first call only.
    static const bool laptop = detectLaptop(QStringLiteral("/sys/class/power_supply"));
    return laptop;
}

bool AudioOutput::detectLaptop(const QString &powerSupplyDir)
{
    QDir dir(powerSupplyDir);
    // Entries are visited in name order, and the first internal battery ends the scan with true.
    for (const QString &entry : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name)) {
        const QString base = dir.filePath(entry);
        // A scope of "Device" marks a peripheral's battery; a missing scope file reads as empty
        // and counts as internal.
        if (readLine(base + QStringLiteral("/type")) == QLatin1String("Battery")
            && readLine(base + QStringLiteral("/scope")) != QLatin1String("Device"))
            return true;
    }
    return false;
}

void AudioOutput::setSymbolLookup(std::function<bool(const QString &)> exists) { symbolLookup() = std::move(exists); }

}  // namespace vesk
