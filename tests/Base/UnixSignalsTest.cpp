// Unix signals as calls on the event loop: one turn of the loop handles the signals that had
// arrived when it woke, and no more, so that a stream of them never holds the loop up.
#include "Base/UnixSignals.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

namespace vesk {
namespace {

TEST(UnixSignals, ASignalRaisedWhileHandlingWaitsForTheNextTurnOfTheLoop)
{
    // Each handling raises the signal again, as a script does that asks for the next snapshot the
    // moment the last one appears: a handler that drained the pipe until it stayed empty would run
    // all of them in one turn and nothing else would run meanwhile.
    constexpr int stream = 20;
    int handled = 0;
    std::vector<int> perTurn;
    onUnixSignals({SIGUSR1}, [&](int sig) {
        EXPECT_EQ(sig, SIGUSR1);
        if (++handled < stream)
            ::raise(SIGUSR1);
    });
    ::raise(SIGUSR1);  // before the loop runs: handled in its first turn

    for (int turn = 0; turn < 3 * stream && handled < stream; ++turn) {
        const int before = handled;
        QCoreApplication::processEvents();
        perTurn.push_back(handled - before);
    }
    EXPECT_EQ(handled, stream) << "the stream stopped";
    ASSERT_FALSE(perTurn.empty());
    EXPECT_EQ(perTurn.front(), 1);
    for (size_t i = 0; i < perTurn.size(); ++i)
        EXPECT_LE(perTurn[i], 1) << "turn " << i;
}

}  // namespace
}  // namespace vesk
