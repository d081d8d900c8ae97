#pragma once

#include "Base/Signal.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>

namespace vesk {

class BusNameWatch;

// The keyboard layout as KDE Plasma publishes it on the session bus (org.kde.keyboard, /Layouts,
// org.kde.KeyboardLayouts): the list of layouts (short name, variant, long name) and the index of
// the selected one, with signals when either changes. The name shown is the long one ("English
// (US)"), as XKB names its groups. Nothing blocks: every read is an asynchronous call, and the
// service may come, go and come back at any time; while it is away no layout is known. Main thread
// only.
class KdeKeyboardLayouts final : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    // Follows the service on the session bus once its connection is made, or on `session`;
    // without a connected bus nothing is ever known.
    KdeKeyboardLayouts();
    explicit KdeKeyboardLayouts(QDBusConnection session);
    ~KdeKeyboardLayouts() override;

    // The selected layout's long name; none without the service, before it answered, for an index
    // outside its list and for an empty name.
    std::optional<std::string> layoutName() const;

    Signal<> layoutChanged;  // layoutName() changed

    static constexpr const char *service = "org.kde.keyboard";
    static constexpr const char *path = "/Layouts";
    static constexpr const char *interface = "org.kde.KeyboardLayouts";

private slots:
    void selected(uint index);
    void listChanged();

private:
    void follow(QDBusConnection session);
    // Whether the signal being delivered came from the service's owner.
    bool fromService() const;
    // Asks for the list and the selected index again; the two answers are taken together, so that
    // a new list is never read with the index of the old one.
    void readAll();
    void answered();
    void forget();
    // Reports when the name now differs from the one reported last.
    void update();

    QDBusConnection bus_;
    std::unique_ptr<BusNameWatch> owner_;
    Connection ownerChanged_;
    QStringList names_;          // the long names, in the service's order
    std::optional<uint> index_;  // the selected one
    std::optional<std::string> shown_;

    // The reading under way: what has come of it so far.
    struct Reading {
        int outstanding = 2;
        QStringList names;
        std::optional<uint> index;
    };
    std::optional<Reading> reading_;
    // Bumped by every new reading and when the service goes: older answers no longer count.
    unsigned generation_ = 0;
};

}  // namespace vesk
