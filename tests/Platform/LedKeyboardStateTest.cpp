// Caps Lock read from the keyboards' lights, on a fake sysfs folder.
#include "Platform/linux/LedKeyboardState.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace vesk;

namespace {

void writeLight(const QTemporaryDir &dir, const std::string &name, const char *brightness)
{
    const std::filesystem::path folder = dir.path().toStdString() + "/" + name;
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "brightness") << brightness << "\n";
}

TEST(LedKeyboardState, ReadsCapsLockFromAnyKeyboardsLightAndIsPolledOnlyWhileThereIsOne)
{
    QTemporaryDir dir;
    writeLight(dir, "input3::capslock", "0");
    writeLight(dir, "input7::capslock", "0");
    writeLight(dir, "input3::numlock", "1");  // another light: never Caps Lock
    writeLight(dir, "phy0-led", "1");
    LedKeyboardState state(dir.path().toStdString());
    EXPECT_EQ(state.lightCount(), 2u);
    EXPECT_FALSE(state.notifiesEveryChange());
    EXPECT_FALSE(state.capsLock());
    EXPECT_FALSE(state.layoutName());

    // The second keyboard's light comes on: read again at the next poll, without a new state.
    writeLight(dir, "input7::capslock", "1");
    EXPECT_TRUE(state.capsLock());
    writeLight(dir, "input7::capslock", "0");
    EXPECT_FALSE(state.capsLock());
}

TEST(LedKeyboardState, WithoutALightOrWithAnUnreadableOneCapsLockIsOff)
{
    QTemporaryDir dir;
    LedKeyboardState none(dir.path().toStdString());
    EXPECT_EQ(none.lightCount(), 0u);
    // Nothing could change: nothing is polled.
    EXPECT_TRUE(none.notifiesEveryChange());
    EXPECT_FALSE(none.capsLock());

    LedKeyboardState missingFolder(dir.path().toStdString() + "/absent");
    EXPECT_EQ(missingFolder.lightCount(), 0u);

    // A light whose brightness is not a number reads as off.
    writeLight(dir, "input1::capslock", "bright");
    LedKeyboardState garbled(dir.path().toStdString());
    EXPECT_EQ(garbled.lightCount(), 1u);
    EXPECT_FALSE(garbled.capsLock());
}

}  // namespace
