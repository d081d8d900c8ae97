#pragma once

#include <functional>

namespace vesk {

// Work that blocks (hashing, unpacking, decoding an image) and its continuation: `job` runs on a
// thread of its own, and the function it returns runs on the main thread on a later turn of the
// application's event loop. The continuation is best guarded (Lifetime::guard) when its owner may
// be gone by then.
using BackgroundJob = std::function<std::function<void()>()>;
void inBackground(BackgroundJob job);

// The same, run where it is asked, continuation included: for tests and tools on the virtual clock.
inline void inPlace(const BackgroundJob &job)
{
    if (auto then = job())
        then();
}

}  // namespace vesk
