/*
 * Opens libpulse by its soname for its function table; pulse() asserts that it loaded and returns
 * it by reference.
 */
#include "Platform/linux/Pulse/PulseLibrary.h"

#include <QtGlobal>

namespace vesk {

const PulseLibrary *pulseLibrary() { return loadedLibrary<PulseLibrary>({"libpulse.so.0"}); }

const PulseLibrary &pulse()
{
    const PulseLibrary *library = pulseLibrary();
    Q_ASSERT(library);
    return *library;
}

}  // namespace vesk
