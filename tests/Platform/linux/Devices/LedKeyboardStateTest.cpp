// Caps Lock read from the keyboards' lights, on a fake sysfs folder.
#include "Platform/linux/Devices/LedKeyboardState.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <sys/socket.h>
#include <unistd.h>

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

// A light's uevent as the kernel words it, sent over a socket the state reads like its netlink one.
void announce(int socket, const char *action, const std::string &light, const char *subsystem = "leds")
{
    const std::string path = "/devices/platform/i8042/serio0/input/input3/" + light;
    std::string message = std::string(action) + "@" + path;
    for (const std::string &field : {"ACTION=" + std::string(action), "DEVPATH=" + path,
                                     "SUBSYSTEM=" + std::string(subsystem), std::string("SEQNUM=2290")})
        message += '\0' + field;
    message += '\0';
    ASSERT_EQ(::send(socket, message.data(), message.size(), 0), ssize_t(message.size()));
}

class LedKeyboardStateEvents : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK, 0, ends), 0); }
    void TearDown() override { ::close(ends[1]); }
    std::unique_ptr<LedKeyboardState> make()
    {
        auto state = std::make_unique<LedKeyboardState>(dir.path().toStdString(),
                                                         std::make_unique<KernelDeviceEvents>(ends[0], false, "leds"));
        changes = state->modifiersChanged.connect([this] { ++announced; });
        return state;
    }
    // What waits on the socket is read as the event loop would.
    static void deliver() { QCoreApplication::processEvents(); }

    QTemporaryDir dir;
    int ends[2] = {-1, -1};
    int announced = 0;
    Connection changes;
};

TEST_F(LedKeyboardStateEvents, AKeyboardPluggedInLaterIsFoundAndOneUnpluggedForgotten)
{
    auto state = make();
    EXPECT_EQ(state->lightCount(), 0u);
    EXPECT_TRUE(state->notifiesEveryChange()) << "nothing to poll until a light comes";

    // The keyboard comes with Caps Lock on: its light is found, read, and the change announced.
    writeLight(dir, "input9::capslock", "1");
    announce(ends[1], "add", "input9::capslock");
    deliver();
    EXPECT_EQ(state->lightCount(), 1u);
    EXPECT_EQ(announced, 1);
    EXPECT_FALSE(state->notifiesEveryChange()) << "now polled";
    EXPECT_TRUE(state->capsLock());

    // Its other lights, and devices of other subsystems, change nothing.
    writeLight(dir, "input9::numlock", "1");
    announce(ends[1], "add", "input9::numlock");
    announce(ends[1], "add", "input9", "input");
    deliver();
    EXPECT_EQ(announced, 1);

    // Unplugged: the light is forgotten and the poll can stop.
    std::filesystem::remove_all(dir.path().toStdString() + "/input9::capslock");
    announce(ends[1], "remove", "input9::capslock");
    deliver();
    EXPECT_EQ(state->lightCount(), 0u);
    EXPECT_EQ(announced, 2);
    EXPECT_TRUE(state->notifiesEveryChange());
    EXPECT_FALSE(state->capsLock());
}

TEST_F(LedKeyboardStateEvents, AnnouncementsThatLeaveTheLightsAsTheyWereAnnounceNothing)
{
    writeLight(dir, "input3::capslock", "0");
    auto state = make();
    EXPECT_EQ(state->lightCount(), 1u);
    // Changes of a light already known, read in one go: one look, nothing new.
    announce(ends[1], "change", "input3::capslock");
    announce(ends[1], "change", "input3::capslock");
    deliver();
    EXPECT_EQ(announced, 0);
    EXPECT_EQ(state->lightCount(), 1u);

    // A second keyboard's light in the same burst as the first one's going: one announcement.
    writeLight(dir, "input7::capslock", "0");
    std::filesystem::remove_all(dir.path().toStdString() + "/input3::capslock");
    announce(ends[1], "remove", "input3::capslock");
    announce(ends[1], "add", "input7::capslock");
    deliver();
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(state->lightCount(), 1u);
}

}  // namespace
