/*
 * Holds the process-wide swipe source, which is the XInput2 one by default, with accessors to read
 * or replace it.
 */
#include "Platform/SwipeSource.h"

#include "Platform/InstalledService.h"

#include "Platform/linux/X11/XInput2Swipes.h"

namespace vesk {

namespace {
InstalledService<SwipeSource, XInput2Swipes> installed;
}

SwipeSource &swipeSource() { return installed.get(); }

void setSwipeSource(SwipeSource *source) { installed.install(source); }

}  // namespace vesk
