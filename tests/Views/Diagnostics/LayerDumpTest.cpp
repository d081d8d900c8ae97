/*
 * Tests LayerDump's opacity text, its tree dump and its file writer. The dump has one line per
 * node: name, position, size, hidden flag, opacity and filter count. Each line is indented two
 * spaces per depth. The writer goes through the atomic file layer. Tests check that it replaces a
 * symlink at the name, writes an empty file for an empty tree or null, and keeps the old file when
 * the write fails.
 */
#include "Views/Diagnostics/LayerDump.h"

#include "Kit/Kit.h"
#include "Platform/AtomicFile.h"
#include "Base/VirtualTime.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kit;
using namespace vesk;

namespace {

// Returns "<missing>" when the file cannot be opened, so a missing file never equals an expected
// dump, including the empty QString used for an empty tree.
QString read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing>");
    return QString::fromUtf8(file.readAll());
}

}  // namespace

TEST(LayerDumpOpacity, ShortestFloatFormWithAFraction)
{
    // Whole numbers still get a ".0", so every opacity reads as a fraction.
    EXPECT_EQ(LayerDump::formatOpacity(1), QStringLiteral("1.0"));
    EXPECT_EQ(LayerDump::formatOpacity(0), QStringLiteral("0.0"));
    EXPECT_EQ(LayerDump::formatOpacity(0.35f), QStringLiteral("0.35"));
    EXPECT_EQ(LayerDump::formatOpacity(0.1f), QStringLiteral("0.1"));
    // A double's noise does not show: the value is the float's.
    EXPECT_EQ(LayerDump::formatOpacity(static_cast<float>(0.30000000000000004)), QStringLiteral("0.3"));
    // The literal rounds to the nearest float, and its shortest round-trip form has eight
    // significant digits.
    EXPECT_EQ(LayerDump::formatOpacity(0.123456789f), QStringLiteral("0.12345679"));
}

TEST(LayerDumpText, OneLinePerNodeInPreOrder)
{
    VirtualTime time;
    Tree tree(QSizeF(100, 60));
    tree.setRoot(VStack({.spacing = 0},
                        Fill(Color::white()).frame(40.7, 10.9),
                        Fill(Color::black()).frame(20, 20).blur(3).opacity(0.35))
                     .offset(-1.5, 0));
    // 40.7 x 30.9 centred at 29.65, 14.55: every number truncated, not rounded.
    const QString text = LayerDump::text(tree);
    // Modifiers nest outside in, so opacity wraps blur, which wraps frame, which wraps the shape.
    // The black child sits at (40.7 - 20) / 2 = 10.35 across and 10.9 down in the 40.7 wide stack,
    // and the dump shows it as 10,10. Only the Blur node counts a filter.
    const QStringList expected = {
        "Offset 29,14 40x30 hidden=false opacity=1.0 filters=0",
        "  VStack 0,0 40x30 hidden=false opacity=1.0 filters=0",
        "    Frame 0,0 40x10 hidden=false opacity=1.0 filters=0",
        "      Shape 0,0 40x10 hidden=false opacity=1.0 filters=0",
        "    Opacity 10,10 20x20 hidden=false opacity=0.35 filters=0",
        "      Blur 0,0 20x20 hidden=false opacity=1.0 filters=1",
        "        Frame 0,0 20x20 hidden=false opacity=1.0 filters=0",
        "          Shape 0,0 20x20 hidden=false opacity=1.0 filters=0",
    };
    // The lines are joined with single newlines, so the dump has no trailing newline.
    EXPECT_EQ(text.toStdString(), expected.join(u'\n').toStdString());
}

TEST(LayerDumpText, HiddenMeansNotPaintedAndLeftNodesAreAbsent)
{
    VirtualTime time;
    Tree tree(QSizeF(100, 60));
    tree.setRoot(ZStack({}, Fill(Color::white()).opacity(0), Fill(Color::black()).id(1)));
    // A fully transparent node is reported as hidden=true, and its zero opacity shows as 0.0.
    EXPECT_TRUE(LayerDump::text(tree).contains(QStringLiteral("Opacity 0,0 100x60 hidden=true opacity=0.0")));

    // Removed under an animation: the node fades out but is no longer part of the island.
    withAnimation(Animation::easeOut(1), [&] { tree.setRoot(ZStack({}, Fill(Color::white()).opacity(0), Empty())); });
    // A tenth of a second into the one-second fade, node 1 is still in the tree.
    time.advance(0.1);
    ASSERT_NE(tree.find(1), nullptr);
    EXPECT_TRUE(tree.find(1)->isLeaving());
    // Only the white fill's Shape is left, so a leaving node is found by id but skipped by the
    // dump.
    EXPECT_EQ(LayerDump::text(tree).count(QStringLiteral("Shape")), 1);
}

TEST(LayerDumpFile, ALinkAtTheNameIsReplacedNotWrittenThrough)
{
    VirtualTime time;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("layers.txt")), target = dir.filePath(QStringLiteral("notes.txt"));
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    // The dump's name becomes a symlink to a file that must keep its contents.
    ASSERT_TRUE(QFile::link(target, path));
    Tree tree(QSizeF(10, 10));
    tree.setRoot(Fill(Color::white()));
    LayerDump::write(&tree, path.toStdString());
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(read(path), QStringLiteral("Shape 0,0 10x10 hidden=false opacity=1.0 filters=0"));
    EXPECT_EQ(read(target), QStringLiteral("keep me"));
}

TEST(LayerDumpFile, WrittenWholeOrNotAtAll)
{
    VirtualTime time;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("layers.txt"));
    Tree tree(QSizeF(10, 10));
    tree.setRoot(Fill(Color::white()));
    LayerDump::write(&tree, path.toStdString());
    EXPECT_EQ(read(path), QStringLiteral("Shape 0,0 10x10 hidden=false opacity=1.0 filters=0"));

    // No content: an empty file.
    Tree empty(QSizeF(10, 10));
    LayerDump::write(&empty, path.toStdString());
    EXPECT_EQ(read(path), QString());
    LayerDump::write(nullptr, path.toStdString());
    EXPECT_EQ(read(path), QString());

    // A write that fails leaves the previous file as it was.
    LayerDump::write(&tree, path.toStdString());
    // A fault is armed for one write and cleared with -1 before the check, so later writes are not
    // affected.
    setAtomicWriteFaultForTesting(5);
    LayerDump::write(&tree, path.toStdString());
    setAtomicWriteFaultForTesting(-1);
    EXPECT_EQ(read(path), QStringLiteral("Shape 0,0 10x10 hidden=false opacity=1.0 filters=0"));
}
