#include "Platform/linux/DBus/KdeKeyboardLayouts.h"

#include "Platform/linux/DBus/BusCalls.h"

#include <QDBusArgument>
#include <QDBusMessage>

namespace vesk {

namespace {

QDBusMessage call(const char *method)
{
    return QDBusMessage::createMethodCall(QString::fromLatin1(KdeKeyboardLayouts::service),
                                          QString::fromLatin1(KdeKeyboardLayouts::path),
                                          QString::fromLatin1(KdeKeyboardLayouts::interface), QString::fromLatin1(method));
}

// The long names of an a(sss) list; none when the answer has another shape.
std::optional<QStringList> longNames(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("a(sss)"))
        return std::nullopt;
    const QDBusArgument list = reply.arguments().at(0).value<QDBusArgument>();
    QStringList names;
    list.beginArray();
    while (!list.atEnd()) {
        QString shortName, variant, longName;
        list.beginStructure();
        list >> shortName >> variant >> longName;
        list.endStructure();
        names << longName;
    }
    list.endArray();
    return names;
}

}  // namespace

KdeKeyboardLayouts::KdeKeyboardLayouts() : bus_(QString())
{
    whenSessionBusReady(this, [this] { follow(sessionBusConnection()); });
}

KdeKeyboardLayouts::KdeKeyboardLayouts(QDBusConnection session) : bus_(QString())
{
    follow(std::move(session));
}

void KdeKeyboardLayouts::follow(QDBusConnection session)
{
    bus_ = std::move(session);
    if (!bus_.isConnected())
        return;
    // Nothing is known until the service's owner is: a new owner starts from nothing known, and
    // no owner means no layout.
    owner_ = std::make_unique<BusNameWatch>(bus_, QString::fromLatin1(service));
    ownerChanged_ = owner_->changed.connect([this] {
        forget();
        if (owner_->hasOwner())
            readAll();
    });
    // From any sender on that path, and kept only from the service's owner.
    bus_.connect(QString(), QString::fromLatin1(path), QString::fromLatin1(interface), QStringLiteral("layoutChanged"),
                 this, SLOT(selected(uint)));
    bus_.connect(QString(), QString::fromLatin1(path), QString::fromLatin1(interface),
                 QStringLiteral("layoutListChanged"), this, SLOT(listChanged()));
}

KdeKeyboardLayouts::~KdeKeyboardLayouts() = default;

std::optional<std::string> KdeKeyboardLayouts::layoutName() const
{
    if (!index_ || *index_ >= uint(names_.size()) || names_[qsizetype(*index_)].isEmpty())
        return std::nullopt;
    return names_[qsizetype(*index_)].toStdString();
}

void KdeKeyboardLayouts::readAll()
{
    reading_.emplace();
    const unsigned generation = ++generation_;
    auto ask = [this, generation](const char *method, auto take) {
        callBus(bus_, call(method), kBusCallTimeoutMs, this, [this, generation, take](const QDBusMessage &reply) {
            if (generation != generation_ || !reading_)
                return;
            // A failed or misshapen answer ends the reading: what was known stays.
            if (!take(reply)) {
                reading_.reset();
                return;
            }
            answered();
        });
    };
    ask("getLayoutsList", [this](const QDBusMessage &reply) {
        auto names = longNames(reply);
        if (names)
            reading_->names = std::move(*names);
        return names.has_value();
    });
    ask("getLayout", [this](const QDBusMessage &reply) {
        if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("u"))
            return false;
        reading_->index = reply.arguments().at(0).toUInt();
        return true;
    });
}

void KdeKeyboardLayouts::answered()
{
    if (--reading_->outstanding > 0)
        return;
    names_ = std::move(reading_->names);
    index_ = reading_->index;
    reading_.reset();
    update();
}

void KdeKeyboardLayouts::selected(uint index)
{
    if (!fromService())
        return;
    // Signals and answers of the one service arrive in the order it sent them: the later one holds.
    if (reading_) {
        reading_->index = index;
        return;
    }
    index_ = index;
    update();
}

void KdeKeyboardLayouts::listChanged()
{
    if (!fromService())
        return;
    // The selection may have moved with the list: both are read again.
    readAll();
}

bool KdeKeyboardLayouts::fromService() const
{
    return owner_ && owner_->isOwner(message().service());
}

void KdeKeyboardLayouts::forget()
{
    ++generation_;
    reading_.reset();
    names_.clear();
    index_.reset();
    update();
}

void KdeKeyboardLayouts::update()
{
    auto now = layoutName();
    if (now == shown_)
        return;
    shown_ = std::move(now);
    layoutChanged();
}

}  // namespace vesk
