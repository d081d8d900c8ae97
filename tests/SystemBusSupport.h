#pragma once

// The services of the system bus hook up once a probe off the main thread has seen its daemon
// answer: the tests that use the private system bus wait for that first.

#include "Platform/linux/DBus/SystemBusProbe.h"
#include "TestSupport.h"

#include <QCoreApplication>

namespace vesk::test {

inline bool waitForSystemBus()
{
    whenSystemBusAnswers(QCoreApplication::instance(), [] {});
    return waitFor([] { return systemBusAnswered(); }, int(kProbeDeadline * 1000) + 2000);
}

}  // namespace vesk::test
