// KDE Plasma's keyboard layouts as the layout readout reads them, against a fake org.kde.keyboard on
// a D-Bus daemon of the test's own: the layout at start, the selection and the list followed, the
// service going and coming back, and answers or signals that are not the service's own.
#include "Platform/linux/DBus/KdeKeyboardLayouts.h"

#include "TestSupport.h"
#include "Views/LockScreen/PrivateBusSupport.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>

#include <gtest/gtest.h>

using namespace vesk;
using vesk::test::waitFor;

namespace {

struct Layout {
    QString shortName, variant, longName;
};

QDBusArgument &operator<<(QDBusArgument &out, const Layout &layout)
{
    out.beginStructure();
    out << layout.shortName << layout.variant << layout.longName;
    out.endStructure();
    return out;
}

const QDBusArgument &operator>>(const QDBusArgument &in, Layout &layout)
{
    in.beginStructure();
    in >> layout.shortName >> layout.variant >> layout.longName;
    in.endStructure();
    return in;
}

}  // namespace

Q_DECLARE_METATYPE(Layout)

namespace {

// org.kde.KeyboardLayouts at /Layouts, answering from its list and selection.
class FakeLayouts final : public QDBusVirtualObject {
public:
    QList<Layout> layouts;
    uint selected = 0;
    bool misshapen = false;  // answers of another type than the interface's
    int listCalls = 0;

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() != QLatin1String(KdeKeyboardLayouts::interface))
            return false;
        QDBusMessage reply = message.createReply();
        if (message.member() == QLatin1String("getLayout")) {
            reply << (misshapen ? QVariant(int(selected)) : QVariant(selected));
        } else if (message.member() == QLatin1String("getLayoutsList")) {
            ++listCalls;
            if (misshapen) {
                QStringList names;
                for (const Layout &layout : layouts)
                    names << layout.longName;
                reply << names;
            } else {
                reply << QVariant::fromValue(layouts);
            }
        } else {
            return false;
        }
        return connection.send(reply);
    }
};

class KdeKeyboardLayoutsIntegration : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
        qDBusRegisterMetaType<Layout>();
        qDBusRegisterMetaType<QList<Layout>>();
        kde = bus.connect();
        ASSERT_TRUE(kde.isConnected());
        ASSERT_TRUE(kde.registerVirtualObject(QString::fromLatin1(KdeKeyboardLayouts::path), &fake));
        fake.layouts = {{"us", "", "English (US)"}, {"de", "", "German"}, {"de", "neo", "German (Neo 2)"}};
        fake.selected = 1;
    }
    void own() { ASSERT_TRUE(kde.registerService(QString::fromLatin1(KdeKeyboardLayouts::service))); }
    void disown() { ASSERT_TRUE(kde.unregisterService(QString::fromLatin1(KdeKeyboardLayouts::service))); }
    QDBusMessage signal(const char *name) const
    {
        return QDBusMessage::createSignal(QString::fromLatin1(KdeKeyboardLayouts::path),
                                          QString::fromLatin1(KdeKeyboardLayouts::interface), QString::fromLatin1(name));
    }
    void select(uint index, QDBusConnection sender)
    {
        fake.selected = index;
        sender.send(signal("layoutChanged") << index);
    }
    // Lets everything sent so far arrive: a call through the bus follows it, then a moment for the
    // answers it started.
    void settle()
    {
        kde.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/"),
                                                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
        waitFor([] { return false; }, 150);
    }
    static std::optional<std::string> name(const char *text) { return std::string(text); }

    test::PrivateBus bus;
    QDBusConnection kde{QString()};
    FakeLayouts fake;
};

}  // namespace

TEST_F(KdeKeyboardLayoutsIntegration, TheSelectedLayoutIsReadAtStartAndFollowed)
{
    own();
    KdeKeyboardLayouts layouts(bus.connect());
    std::vector<std::optional<std::string>> reported;
    Connection watch = layouts.layoutChanged.connect([&] { reported.push_back(layouts.layoutName()); });
    ASSERT_TRUE(waitFor([&] { return layouts.layoutName() == name("German"); }));

    select(2, kde);
    ASSERT_TRUE(waitFor([&] { return layouts.layoutName() == name("German (Neo 2)"); }));
    select(0, kde);
    ASSERT_TRUE(waitFor([&] { return layouts.layoutName() == name("English (US)"); }));
    // The same selection again is no change.
    select(0, kde);
    settle();
    EXPECT_EQ(reported, (std::vector<std::optional<std::string>>{name("German"), name("German (Neo 2)"), name("English (US)")}));
}

TEST_F(KdeKeyboardLayoutsIntegration, ANewListIsReadWithItsOwnSelection)
{
    own();
    KdeKeyboardLayouts layouts(bus.connect());
    std::vector<std::optional<std::string>> reported;
    Connection watch = layouts.layoutChanged.connect([&] { reported.push_back(layouts.layoutName()); });
    ASSERT_TRUE(waitFor([&] { return layouts.layoutName() == name("German"); }));

    // German taken out of the list: the service selects the first one, and says only that the list
    // changed. The new list is never shown with the old index (which would name "Français").
    fake.layouts = {{"us", "", "English (US)"}, {"fr", "", "Français"}};
    fake.selected = 0;
    kde.send(signal("layoutListChanged"));
    ASSERT_TRUE(waitFor([&] { return layouts.layoutName() == name("English (US)"); }));
    settle();
    EXPECT_EQ(reported, (std::vector<std::optional<std::string>>{name("German"), name("English (US)")}));

    // A name the service leaves empty shows no layout.
    fake.layouts = {{"us", "", ""}};
    kde.send(signal("layoutListChanged"));
    ASSERT_TRUE(waitFor([&] { return !layouts.layoutName(); }));
}

TEST_F(KdeKeyboardLayoutsIntegration, TheServiceGoingTakesTheLayoutAwayAndItsReturnBringsItBack)
{
    KdeKeyboardLayouts layouts(bus.connect());
    int changes = 0;
    Connection watch = layouts.layoutChanged.connect([&] { ++changes; });
    settle();
    EXPECT_FALSE(layouts.layoutName()) << "no service at start";
    EXPECT_EQ(changes, 0);

    // Plasma's keyboard daemon starting after Vesk.
    own();
    ASSERT_TRUE(waitFor([&] { return layouts.layoutName() == name("German"); }));
    EXPECT_EQ(changes, 1);

    disown();
    ASSERT_TRUE(waitFor([&] { return !layouts.layoutName(); }));
    EXPECT_EQ(changes, 2);

    fake.selected = 2;
    own();
    ASSERT_TRUE(waitFor([&] { return layouts.layoutName() == name("German (Neo 2)"); }));
    EXPECT_EQ(changes, 3);
}

TEST_F(KdeKeyboardLayoutsIntegration, SignalsOfOtherSendersAndSelectionsPastTheListShowNoLayout)
{
    own();
    KdeKeyboardLayouts layouts(bus.connect());
    ASSERT_TRUE(waitFor([&] { return layouts.layoutName() == name("German"); }));

    // Anyone on the bus can send a signal from that path; only the service's own count.
    QDBusConnection stranger = bus.connect();
    stranger.send(signal("layoutChanged") << uint(0));
    stranger.send(signal("layoutListChanged"));
    settle();
    EXPECT_EQ(layouts.layoutName(), name("German"));
    EXPECT_EQ(fake.listCalls, 1) << "a stranger's list change made no reading";

    select(7, kde);
    ASSERT_TRUE(waitFor([&] { return !layouts.layoutName(); }));
    select(1, kde);
    ASSERT_TRUE(waitFor([&] { return layouts.layoutName() == name("German"); }));
}

TEST_F(KdeKeyboardLayoutsIntegration, AnswersOfAnotherShapeAreNotTaken)
{
    fake.misshapen = true;
    own();
    KdeKeyboardLayouts layouts(bus.connect());
    settle();
    EXPECT_GE(fake.listCalls, 1);
    EXPECT_FALSE(layouts.layoutName());

    // Once the service answers as it should, its next list change is read.
    fake.misshapen = false;
    kde.send(signal("layoutListChanged"));
    ASSERT_TRUE(waitFor([&] { return layouts.layoutName() == name("German"); }));
}

TEST_F(KdeKeyboardLayoutsIntegration, WithoutABusNothingIsEverKnown)
{
    own();
    KdeKeyboardLayouts layouts(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                             QStringLiteral("no-session")));
    int changes = 0;
    Connection watch = layouts.layoutChanged.connect([&] { ++changes; });
    select(0, kde);
    settle();
    EXPECT_FALSE(layouts.layoutName());
    EXPECT_EQ(changes, 0);
}
