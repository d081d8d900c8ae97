/*
 * Tests the detector that turns touch contacts from a simulated pad source into begin and end
 * reports of a sideways swipe of three or more fingers. Contacts are fed per device through the
 * source. Reports are posted to the main queue, so they arrive only when virtual time is flushed
 * or advanced. The detector attaches to each pad once on start, on a rescan every minute, three
 * seconds after a wake, and when the source announces changed devices. It drops any pending
 * reports when it is destroyed.
 */
#include "Model/SpaceSwipeDetector.h"
#include "Platform/sim/SimSwipeSource.h"
#include "Base/VirtualTime.h"

#include <gtest/gtest.h>

using namespace vesk;
using Phase = TouchContact::Phase;

namespace {
// `n` fingers side by side around (x, y), all on the pad.
std::vector<TouchContact> fingers(int n, float x, float y = 0.5f, Phase phase = Phase::touching)
{
    std::vector<TouchContact> contacts;
    for (int i = 0; i < n; ++i)
        contacts.push_back({phase, x + 0.02f * float(i - (n - 1) / 2.0f), y});
    return contacts;
}
}  // namespace

class SpaceSwipeDetectorTest : public ::testing::Test {
protected:
    // Device 11 is connected and the callbacks are set before start, so start attaches to that pad
    // and every report is recorded in order.
    SpaceSwipeDetectorTest()
    {
        pad.connectDevice(11);
        detector.onBegin = [this] { events.push_back("begin"); };
        detector.onEnd = [this] { events.push_back("end"); };
        detector.start();
    }
    void touch(const std::vector<TouchContact> &contacts) { pad.touch(11, contacts); }

    VirtualTime time;
    SimSwipeSource pad;
    // Being declared after the pad, the detector is constructed after it and destroyed before it.
    SpaceSwipeDetector detector{pad};
    std::vector<std::string> events;
};

TEST_F(SpaceSwipeDetectorTest, ASidewaysThreeFingerSwipeBeginsAndEndsOnceOnTheMainQueue)
{
    touch(fingers(3, 0.40f));
    touch(fingers(3, 0.42f));
    EXPECT_TRUE(events.empty()) << "reported on a later main-queue turn";
    // The swipe state is set at once, before the pending report runs.
    EXPECT_TRUE(detector.isSwiping());
    time.flush();
    EXPECT_EQ(events, std::vector<std::string>{"begin"});
    touch(fingers(3, 0.60f));  // still the same swipe
    touch(fingers(2, 0.60f));  // lifted to two fingers
    touch(fingers(0, 0));
    time.flush();
    EXPECT_EQ(events, (std::vector<std::string>{"begin", "end"}));
}

TEST_F(SpaceSwipeDetectorTest, TwoFingersNeverSwipeAndAThirdRestartsTheMeasurement)
{
    touch(fingers(2, 0.10f));
    touch(fingers(2, 0.50f));
    touch(fingers(3, 0.50f));   // the origin is where three fingers first are
    touch(fingers(3, 0.511f));  // 0.011 from there: not yet
    time.flush();
    EXPECT_TRUE(events.empty());
    touch(fingers(4, 0.60f));  // a fourth finger restarts the measurement again
    touch(fingers(4, 0.61f));
    time.flush();
    EXPECT_TRUE(events.empty());
    // From the new origin at 0.60, a move of 0.01 stays under the threshold, while 0.625 is 0.025
    // away and begins the swipe.
    touch(fingers(4, 0.625f));
    time.flush();
    EXPECT_EQ(events, std::vector<std::string>{"begin"});
}

TEST_F(SpaceSwipeDetectorTest, ShortOrDiagonalMovesBeginNothing)
{
    touch(fingers(3, 0.5f, 0.5f));
    touch(fingers(3, 0.511f, 0.5f));  // not beyond 0.012 of the pad
    time.flush();
    EXPECT_TRUE(events.empty());
    touch(fingers(3, 0.53f, 0.52f));  // 0.03 across, 0.02 down: 0.02 x 1.3 < 0.03 will do...
    time.flush();
    EXPECT_EQ(events, std::vector<std::string>{"begin"});

    events.clear();
    // Lifting all fingers ends the first swipe, and the next three-finger touch starts a fresh
    // measurement at 0.5.
    touch({});
    touch(fingers(3, 0.5f, 0.5f));
    touch(fingers(3, 0.53f, 0.525f));  // ...but 0.025 x 1.3 is not below 0.03
    touch(fingers(3, 0.5f, 0.9f));     // a vertical swipe
    touch({});
    time.flush();
    EXPECT_EQ(events, std::vector<std::string>{"end"}) << "only the end of the first swipe";
}

TEST_F(SpaceSwipeDetectorTest, OnlyFingersOnThePadCount)
{
    auto contacts = fingers(2, 0.3f);
    contacts.push_back({Phase::hovering, 0.3f, 0.5f});
    contacts.push_back({Phase::lifting, 0.3f, 0.5f});
    // Only the two touching fingers count, so moving all four contacts by 0.1 begins nothing.
    touch(contacts);
    for (auto &c : contacts)
        c.x += 0.1f;
    touch(contacts);
    time.flush();
    EXPECT_TRUE(events.empty());
    // A finger just landing counts.
    touch(fingers(3, 0.3f, 0.5f, Phase::starting));
    touch(fingers(3, 0.35f, 0.5f, Phase::starting));
    time.flush();
    EXPECT_EQ(events, std::vector<std::string>{"begin"});
}

TEST_F(SpaceSwipeDetectorTest, TheSimulatedPadsSwipeHelpersMakeOneSwipe)
{
    pad.swipeSideways(11);
    pad.liftFingers(11);
    time.flush();
    // The helpers' swipe and lift produce exactly one begin and one end.
    EXPECT_EQ(events, (std::vector<std::string>{"begin", "end"}));
}

TEST_F(SpaceSwipeDetectorTest, LiftingWithoutASwipeReportsNothing)
{
    touch(fingers(3, 0.5f));
    // Lifting to two fingers and then to none before any swipe began produces no end.
    touch(fingers(2, 0.5f));
    touch({});
    time.flush();
    EXPECT_TRUE(events.empty());
}

TEST_F(SpaceSwipeDetectorTest, PadsAreAttachedOnceNowEveryMinuteAndAfterAWake)
{
    EXPECT_EQ(pad.listens(), std::vector<uint64_t>{11});
    detector.start();  // a second start does nothing
    EXPECT_EQ(pad.listens(), std::vector<uint64_t>{11});

    pad.connectDevice(12);
    pad.touch(12, fingers(3, 0.1f));
    pad.touch(12, fingers(3, 0.5f));
    time.flush();
    EXPECT_TRUE(events.empty()) << "a pad plugged in later is not listened to yet";
    // The rescan runs every 60 s. At 59.9 s pad 12 is still not listened to, at 60 s it is
    // attached, and the rescan at 120 s adds no duplicate.
    time.advance(59.9);
    EXPECT_EQ(pad.listens().size(), 1u);
    time.advance(0.1);
    EXPECT_EQ(pad.listens(), (std::vector<uint64_t>{11, 12}));
    time.advance(60);
    EXPECT_EQ(pad.listens().size(), 2u) << "no pad is listened to twice";

    pad.connectDevice(13);
    // The wake comes at 130 s and pad 13 is attached 3 s later, at 133 s, well before the next
    // rescan at 180 s.
    time.advance(10);
    pad.wake();
    time.advance(2.9);
    EXPECT_EQ(pad.listens().size(), 2u);
    time.advance(0.1);
    EXPECT_EQ(pad.listens(), (std::vector<uint64_t>{11, 12, 13}));
}

TEST(SpaceSwipeDetectorLifetimeTest, AReportPendingWhenTheDetectorGoesIsDropped)
{
    VirtualTime time;
    SimSwipeSource pad;
    pad.connectDevice(1);
    int calls = 0;
    {
        // The detector lives only in this block, and its begin report is still pending when it is
        // destroyed.
        SpaceSwipeDetector detector(pad);
        detector.onBegin = [&] { ++calls; };
        detector.start();
        pad.touch(1, fingers(3, 0.2f));
        pad.touch(1, fingers(3, 0.4f));
    }
    // Flushing after destruction runs no callback, and later touches and two minutes of rescans
    // reach nothing.
    time.flush();
    pad.touch(1, fingers(3, 0.6f));  // no longer connected
    time.advance(120);
    EXPECT_EQ(calls, 0);
}

TEST_F(SpaceSwipeDetectorTest, PadsASourceAnnouncesAreListenedToAtOnce)
{
    // A source that connects in the background lists its pads only once connected, and says so.
    pad.connectDevice(12);
    // Announcing changed devices attaches the new pad at once, and a second announcement attaches
    // no pad twice.
    pad.devicesChanged();
    EXPECT_EQ(pad.listens(), (std::vector<uint64_t>{11, 12}));
    pad.devicesChanged();
    EXPECT_EQ(pad.listens().size(), 2u) << "no pad is listened to twice";
}
