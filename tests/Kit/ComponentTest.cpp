#include "Kit/Kit.h"

#include "Base/Observed.h"
#include "Base/VirtualTime.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kit;

namespace {

// What the components below leave in their node, and the order in which Kit called them.
struct Seen {
    std::vector<std::string> calls;
};

struct Tally {
    int applied = 0;
    vesk::Observed<int> taps{0};
};

class Counting final : public Component {
public:
    Counting(Seen *seen, int value) : seen(seen), value(value) {}
    const char *kind() const override { return "Counting"; }
    bool sameProperties(const Component &other) const override
    {
        return value == static_cast<const Counting &>(other).value;
    }
    void applyTo(Node &node) const override
    {
        ++viewState<Tally>(node).applied;
        seen->calls.push_back("apply " + std::to_string(value));
    }
    Element body(const Node &node, const Env &) const override
    {
        const Tally &tally = viewState<Tally>(node);
        seen->calls.push_back("body " + std::to_string(value));
        return Text(QStringLiteral("%1/%2/%3").arg(value).arg(tally.applied).arg(tally.taps.get()));
    }
    void describe(const Node &node, QString &out) const override
    {
        out += QStringLiteral(" applied=") + QString::number(viewState<Tally>(node).applied);
    }
    Seen *seen;
    int value;
};

// Another class under the same name: a different kind of node all the same.
class Impostor final : public Component {
public:
    const char *kind() const override { return "Counting"; }
    bool sameProperties(const Component &) const override { return true; }
    Element body(const Node &node, const Env &) const override
    {
        return Text(QString::number(viewState<Tally>(node).applied));
    }
};

}  // namespace

TEST(Component, ItIsAppliedBeforeItsBodyOnlyWhenItsPropertiesChange)
{
    vesk::VirtualTime time;
    Tree tree(QSizeF(120, 20));
    Seen seen;
    tree.setRoot(component<Counting>(&seen, 1).id(0));
    EXPECT_EQ(seen.calls, (std::vector<std::string>{"apply 1", "body 1"}));
    EXPECT_TRUE(tree.dump().contains(QRegularExpression(QStringLiteral("\n  Counting \\([^)]*\\) applied=1\n"))))
        << tree.dump().toStdString();
    EXPECT_TRUE(tree.dump().contains(QStringLiteral("\"1/1/0\"")));

    // An equal description: neither applied nor described again.
    seen.calls.clear();
    tree.setRoot(component<Counting>(&seen, 1).id(0));
    EXPECT_TRUE(seen.calls.empty());

    // Other properties: applied to the same node, whose state lives on, then described.
    tree.setRoot(component<Counting>(&seen, 2).id(0));
    EXPECT_EQ(seen.calls, (std::vector<std::string>{"apply 2", "body 2"}));
    EXPECT_TRUE(tree.dump().contains(QStringLiteral("\"2/2/0\"")));

    // What the body read of the node's state describes it again, without applying it.
    seen.calls.clear();
    viewState<Tally>(*tree.find(0)->children().front()).taps = 5;
    time.flush();
    EXPECT_EQ(seen.calls, (std::vector<std::string>{"body 2"}));
    EXPECT_TRUE(tree.dump().contains(QStringLiteral("\"2/2/5\"")));
}

TEST(Component, TwoClassesNeverShareANodeWhateverTheirKind)
{
    vesk::VirtualTime time;
    Tree tree(QSizeF(120, 20));
    Seen seen;
    tree.setRoot(VStack({}, component<Counting>(&seen, 1)));
    ASSERT_TRUE(tree.dump().contains(QStringLiteral("applied=1")));
    // The impostor finds no state of its own: a new node, not the counter's.
    tree.setRoot(VStack({}, component<Impostor>()));
    EXPECT_FALSE(tree.dump().contains(QStringLiteral("applied=")));
    EXPECT_TRUE(tree.dump().contains(QStringLiteral("\"0\"")));
}

// Views extend Kit through components; Kit's full node interface is for its own kinds, so a class
// outside src/Kit that derives from it reaches past what a view may fill in.
TEST(Component, NoClassOutsideKitDerivesFromSpec)
{
    const QRegularExpression derives(
        QStringLiteral(R"re(:\s*(?:public|protected|private)?\s*(?:kit::)?Spec\s*[{,])re"));
    QStringList offenders;
    for (const char *root : {VESK_SOURCE_DIR "/src", VESK_SOURCE_DIR "/tools", VESK_SOURCE_DIR "/bench"}) {
        QDirIterator it(QString::fromLatin1(root), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.contains(QStringLiteral("/src/Kit/")))
                continue;
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
            if (derives.match(QString::fromUtf8(file.readAll())).hasMatch())
                offenders << path;
        }
    }
    EXPECT_TRUE(offenders.isEmpty()) << offenders.join(QStringLiteral(", ")).toStdString();
}
