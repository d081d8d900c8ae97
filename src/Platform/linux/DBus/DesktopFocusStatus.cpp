#include "Platform/linux/Desktop/GnomeBanners.h"

#include "Platform/FocusStatus.h"
#include "Platform/InstalledService.h"
#include "Platform/linux/DBus/BusCalls.h"
#include "Platform/linux/DBus/DBusNames.h"
#include "Base/MainQueue.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

#include <memory>

namespace vesk {

namespace {

const QString notifications = QStringLiteral("org.freedesktop.Notifications");
// A poll comes every few seconds; an answer later than this is no use to the next one either.
constexpr int busTimeoutMs = 1000;

// The notification server's `Inhibited` (KDE's do-not-disturb), read only while the server runs:
// asking a name without an owner could start one. Whether it runs is kept from the bus's
// announcements of the name's owner, so the focus poll asks nothing of the bus while no server
// runs. The property is asked without waiting: a poll reads the last answer and asks again, so it
// sees a change one poll late instead of holding the main thread for the bus.
class NotificationServer : public QObject {
public:
    NotificationServer()
    {
        whenSessionBusReady(this, [this] {
            if (!sessionBusConnection().isConnected())
                return;
            watch_ = std::make_unique<BusNameWatch>(sessionBusConnection(), notifications);
            watchChanged_ = watch_->changed.connect([this] {
                inhibited_.reset();
                changed();
            });
        });
    }
    bool runs() const { return watch_ && watch_->hasOwner(); }
    std::optional<bool> inhibited()
    {
        if (!runs())
            return std::nullopt;
        if (!asking_)
            ask();
        return inhibited_;
    }
    Signal<> changed;

private:
    void ask()
    {
        auto message = QDBusMessage::createMethodCall(notifications, QStringLiteral("/org/freedesktop/Notifications"),
                                                      dbus::propertiesInterface, QStringLiteral("Get"));
        message.setAutoStartService(false);
        message << notifications << QStringLiteral("Inhibited");
        asking_ = true;
        callBus(sessionBusConnection(), message, busTimeoutMs, this, [this](const QDBusMessage &reply) {
            asking_ = false;
            inhibited_.reset();
            if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
                return;
            const QVariant value = reply.arguments().first().value<QDBusVariant>().variant();
            if (value.metaType() == QMetaType::fromType<bool>())  // a value of another type is no answer
                inhibited_ = value.toBool();
        });
    }

    std::unique_ptr<BusNameWatch> watch_;
    Connection watchChanged_;
    std::optional<bool> inhibited_;
    bool asking_ = false;
};

NotificationServer &notificationServer()
{
    // Made on first use, on the main thread, and kept to the end: it belongs to the bus connection.
    static NotificationServer &server = *new NotificationServer;
    return server;
}

bool underGnome()
{
    const auto desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    return desktops.split(QLatin1Char(':')).contains(QStringLiteral("GNOME"), Qt::CaseInsensitive);
}

class DesktopFocusStatus final : public FocusStatus {
public:
    bool isAuthorised() const override { return isFocused().has_value(); }
    std::optional<bool> focusIfAuthorised() const override { return isFocused(); }
    std::optional<bool> isFocused() const override
    {
        if (auto value = notificationServer().inhibited())
            return value;
        if (underGnome()) {
            if (auto banners = gnomeShowBanners())
                return !*banners;
        }
        return std::nullopt;
    }
    void request(std::function<void(bool)> done) override
    {
        mainQueue().post([this, done = std::move(done)] {
            if (done)
                done(isAuthorised());
        });
    }
    bool hasSource() const override
    {
        if (!serverChanged_.connected())
            serverChanged_ = notificationServer().changed.connect([this] { sourceChanged(); });
        return notificationServer().runs() || underGnome();
    }

private:
    mutable Connection serverChanged_;
};

InstalledService<FocusStatus, DesktopFocusStatus> installed;

}  // namespace

FocusStatus &focusStatus() { return installed.get(); }
void setFocusStatus(FocusStatus *service) { installed.install(service); }

}  // namespace vesk
