// Xvfb offers XInput 2.4 but no touchpad, so all that can be seen here is that the source finds
// no pad, listens without harm and reports nothing; the swipe rules are tested on the simulated source.
#include "Platform/linux/X11/XInput2Swipes.h"

#include "TestSupport.h"

#include <QDeadlineTimer>

#include <gtest/gtest.h>

using namespace vesk;

TEST(XInput2SwipesIntegrationTest, AServerWithoutTouchpadsListsNone)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    XInput2Swipes source;
    int frames = 0;
    auto c = source.frame.connect([&](const std::vector<TouchContact> &) { ++frames; });
    EXPECT_TRUE(source.devices().empty());
    source.listen(2);  // the master pointer: a harmless selection
    QCoreApplication::processEvents();
    EXPECT_EQ(frames, 0);
}

TEST(XInput2SwipesIntegrationTest, WithoutADisplayTheSourceIsSilent)
{
    vesk::test::ScopedEnv noDisplay("DISPLAY", std::nullopt);
    XInput2Swipes source;
    EXPECT_TRUE(source.devices().empty());
    source.listen(2);
}

TEST(XInput2SwipesIntegrationTest, TheConnectionIsMadeAsideAndAnnouncedOnce)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    XInput2Swipes source;
    int announced = 0;
    auto c = source.devicesChanged.connect([&] { ++announced; });
    const QDeadlineTimer deadline(10000);
    while (announced == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(announced, 1) << "the server reports gestures: the source says when it can list the pads";
    EXPECT_TRUE(source.devices().empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(announced, 1);
}
