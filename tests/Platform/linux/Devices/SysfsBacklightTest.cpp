/*
 * Unit tests of SysfsBacklight on a fake /sys tree. They cover which backlight folder is chosen,
 * how a level is read as brightness over max_brightness, which file contents count as failed
 * reads, how a raw value is rounded so that a key always moves a coarse panel, and writing
 * straight to the file. Each object here is built with false as its second argument, and reads go
 * to the files afresh, so a test can rewrite a file between calls on one object.
 */
#include "Platform/linux/Devices/SysfsBacklight.h"

#include "SysfsTreeSupport.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace vesk;

namespace {

// Writes the three files each backlight folder holds in these tests; tree.write adds a trailing
// newline to every value.
void panel(test::SysfsTree &tree, const QString &name, const QByteArray &type, const QByteArray &max,
           const QByteArray &value)
{
    const QString folder = "class/backlight/" + name + "/";
    tree.write(folder + "type", type);
    tree.write(folder + "max_brightness", max);
    tree.write(folder + "brightness", value);
}

// Reads a file of the fake tree with surrounding whitespace trimmed; a file that can't be opened
// reads as empty.
QByteArray contents(const test::SysfsTree &tree, const QString &path)
{
    QFile file(tree.path(path));
    file.open(QIODevice::ReadOnly);
    return file.readAll().trimmed();
}

}  // namespace

TEST(SysfsBacklightTest, FirmwareBeatsPlatformBeatsRawAndTiesGoByName)
{
    test::SysfsTree tree;
    // An empty tree yields an empty name rather than a failure.
    EXPECT_EQ(chooseBacklight(tree.root()), "") << "no folder at all";
    panel(tree, "raw0", "raw", "100", "50");
    panel(tree, "b_platform", "platform", "100", "50");
    panel(tree, "a_platform", "platform", "100", "50");
    // Both platform panels beat the raw one, and of the two, the name that sorts first wins.
    EXPECT_EQ(SysfsBacklight(tree.root(), false).name(), "a_platform");
    panel(tree, "z_firmware", "firmware", "100", "50");
    EXPECT_EQ(SysfsBacklight(tree.root(), false).name(), "z_firmware");
    // A folder of unknown type, holding no brightness files, doesn't displace the firmware panel.
    tree.write("class/backlight/odd/type", "mystery");
    EXPECT_EQ(SysfsBacklight(tree.root(), false).name(), "z_firmware");
}

TEST(SysfsBacklightTest, TheLevelPrefersActualBrightness)
{
    test::SysfsTree tree;
    panel(tree, "intel_backlight", "raw", "1000", "500");
    SysfsBacklight plain(tree.root(), false);
    EXPECT_EQ(plain.level(), 0.5f);
    // The plain object read 500 of 1000 as 0.5; once actual_brightness exists, its 250 is used
    // instead, giving 0.25.
    tree.write("class/backlight/intel_backlight/actual_brightness", "250");
    SysfsBacklight actual(tree.root(), false);
    EXPECT_EQ(actual.level(), 0.25f);
    tree.write("class/backlight/intel_backlight/actual_brightness", "300");
    EXPECT_EQ(actual.level(), 0.3f) << "read afresh each time";
}

TEST(SysfsBacklightTest, BadValuesAreFailedReads)
{
    test::SysfsTree tree;
    panel(tree, "acpi_video0", "firmware", "0", "5");
    SysfsBacklight light(tree.root(), false);
    // The files exist, so reading counts as possible even though max 0 gives neither a level nor a
    // write.
    EXPECT_TRUE(light.canRead());
    EXPECT_FALSE(light.level()) << "max 0";
    EXPECT_FALSE(light.setLevel(0.5f, 1));
    // Each max is written under the same object; "12 " is stored as "12 \n" and still parses after
    // trimming, giving 5/12.
    for (const QByteArray &max : {QByteArray("x"), QByteArray(""), QByteArray("-4"), QByteArray("12 ")}) {
        tree.write("class/backlight/acpi_video0/max_brightness", max);
        if (max == "12 ")
            EXPECT_EQ(light.level(), 5.0f / 12.0f) << "trailing space is trimmed";
        else
            EXPECT_FALSE(light.level()) << max.toStdString();
    }
    tree.write("class/backlight/acpi_video0/brightness", "five");
    EXPECT_FALSE(light.level());
    EXPECT_FALSE(SysfsBacklight("/nonexistent", false).canRead());
}

TEST(SysfsBacklightTest, ACoarsePanelMovesAtLeastOneStepTheKeysWay)
{
    // rawValue(level, direction, current, max): 0.55 x 7 = 3.85 rounds to 4, already above the
    // current 3.
    EXPECT_EQ(SysfsBacklight::rawValue(0.55f, 1, 3, 7), 4) << "round(3.85) is 4 already";
    // 3/7 + 0.0625 is 0.491, and times 7 that is 3.44, which rounds back to the current 3, so the
    // upward key forces 4; downward, 2.56 rounds to 3 and is forced to 2.
    EXPECT_EQ(SysfsBacklight::rawValue(3.0f / 7 + 0.0625f, 1, 3, 7), 4) << "round(3.44) would stay at 3";
    EXPECT_EQ(SysfsBacklight::rawValue(3.0f / 7 - 0.0625f, -1, 3, 7), 2);
    EXPECT_EQ(SysfsBacklight::rawValue(1.0f, 1, 7, 7), 7) << "never above the top";
    EXPECT_EQ(SysfsBacklight::rawValue(0.0f, -1, 0, 7), 0) << "never below 0";
    // 0.5625 x 1000 = 562.5 rounds to 563, already a step from 500.
    EXPECT_EQ(SysfsBacklight::rawValue(0.5f + 0.0625f, 1, 500, 1000), 563) << "a fine panel rounds";
}

TEST(SysfsBacklightTest, WithoutLogindTheLevelIsWrittenToTheFile)
{
    test::SysfsTree tree;
    panel(tree, "intel_backlight", "raw", "7", "3");
    SysfsBacklight light(tree.root(), false);
    ASSERT_TRUE(light.canWrite());
    // The returned level is the written raw value over max, 4/7, not the requested 0.491.
    EXPECT_EQ(light.setLevel(3.0f / 7 + 0.0625f, 1), 4.0f / 7);
    EXPECT_EQ(contents(tree, "class/backlight/intel_backlight/brightness"), "4");
    EXPECT_EQ(light.level(), 4.0f / 7) << "what the watch reads back";
    // Owner-read only removes write permission on the brightness file.
    QFile::setPermissions(tree.path("class/backlight/intel_backlight/brightness"), QFile::ReadOwner);
    if (::geteuid() != 0) {  // root writes anyway
        EXPECT_FALSE(light.canWrite());
        EXPECT_FALSE(light.setLevel(0.1f, -1));
    }
}
