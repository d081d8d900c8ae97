// Waiting for something on screen to stop moving, for the tests that look at the island on a real
// display server.
#pragma once

#include "TestSupport.h"

#include <QElapsedTimer>
#include <QRect>

#include <functional>
#include <optional>

namespace vesk::test {

// The rectangle `read` finds once it has stopped changing: the same for half a second, which the tail
// of an island's opening spring (a pixel every few frames) does not stay still for. None when it
// never settles within the time, or is not found.
inline std::optional<QRect> settledRect(const std::function<std::optional<QRect>()> &read, int timeoutMs)
{
    std::optional<QRect> last;
    QElapsedTimer still;
    const bool settled = waitFor(
        [&] {
            const auto now = read();
            if (!now || now != last) {
                last = now;
                still.start();
                return false;
            }
            return still.elapsed() >= 500;
        },
        timeoutMs);
    return settled ? last : std::nullopt;
}

}  // namespace vesk::test
