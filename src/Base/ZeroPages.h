#pragma once

#include <cstddef>

namespace vesk {

// How the memory handed to releaseZeroPages() is mapped.
enum class PageSharing {
    // From malloc or an anonymous private mapping: a page given back is the process's no longer.
    privateMemory,
    // A shared mapping of shared memory (a memfd, a POSIX shared memory object) that others may
    // map too, such as a buffer handed to a compositor: a page given back is freed for every one
    // of them, and reads as zeros in each.
    sharedMemory,
};

// Gives back to the system the whole memory pages inside [data, data + bytes) that hold only
// zeros, and returns how many bytes that was. The memory reads exactly as before: a page handed
// back reads as zeros, and is taken again when something is written to it. Pages only partly
// inside the range are kept, whatever they hold.
//
// For large, mostly transparent pictures kept for the life of a window (a transparent pixel is
// all zeros): their empty rows then cost no resident memory. The memory must be as `sharing`
// says, never a regular file's.
std::size_t releaseZeroPages(void *data, std::size_t bytes, PageSharing sharing = PageSharing::privateMemory);

}  // namespace vesk
