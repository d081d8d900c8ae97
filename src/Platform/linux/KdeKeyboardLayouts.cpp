#include "Platform/linux/KdeKeyboardLayouts.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>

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

KdeKeyboardLayouts::KdeKeyboardLayouts(QDBusConnection session) : bus_(std::move(session))
{
    if (!bus_.isConnected())
        return;
    const QString name = QString::fromLatin1(service);
    watcher_ = new QDBusServiceWatcher(name, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &owner) {
                // A new owner starts from nothing known; no owner means no layout.
                forget();
                if (!owner.isEmpty())
                    readAll();
            });
    // Bound to the service's name: signals of any other sender on that path do not arrive.
    bus_.connect(name, QString::fromLatin1(path), QString::fromLatin1(interface), QStringLiteral("layoutChanged"), this,
                 SLOT(selected(uint)));
    bus_.connect(name, QString::fromLatin1(path), QString::fromLatin1(interface), QStringLiteral("layoutListChanged"),
                 this, SLOT(listChanged()));
    // Absent at start, the calls fail and nothing is known until the service appears.
    readAll();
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
        auto *pending = new QDBusPendingCallWatcher(bus_.asyncCall(call(method)), this);
        connect(pending, &QDBusPendingCallWatcher::finished, this, [this, generation, take](QDBusPendingCallWatcher *w) {
            w->deleteLater();
            if (generation != generation_ || !reading_)
                return;
            // A failed or misshapen answer ends the reading: what was known stays.
            if (!take(w->reply())) {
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
    // The selection may have moved with the list: both are read again.
    readAll();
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
