#include "Platform/linux/Pulse/CanberraSound.h"

#include "Base/SharedLibrary.h"

#include <canberra.h>

namespace vesk {

namespace {

// libcanberra (and its Vorbis reader and sound cache) is opened with the first sound played.
// The property lists' functions are declared with GCC's sentinel check, which a function's type
// does not keep; the calls below end their lists with nullptr themselves.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-attributes"
struct Canberra : LibraryTable {
    using LibraryTable::LibraryTable;
    Function<decltype(ca_context_create)> create{this, "ca_context_create"};
    Function<decltype(ca_context_destroy)> destroy{this, "ca_context_destroy"};
    Function<decltype(ca_context_change_props)> changeProps{this, "ca_context_change_props"};
    Function<decltype(ca_context_play)> play{this, "ca_context_play"};
};
#pragma GCC diagnostic pop

const Canberra *canberra() { return loadedLibrary<Canberra>({"libcanberra.so.0"}); }

}  // namespace

CanberraSound::~CanberraSound()
{
    if (context_)
        canberra()->destroy(context_);
}

void CanberraSound::play(const std::string &eventID)
{
    if (failed_)
        return;
    if (!context_) {
        const Canberra *ca = canberra();
        if (!ca || ca->create(&context_) != CA_SUCCESS) {
            context_ = nullptr;
            failed_ = true;
            return;
        }
        ca->changeProps(context_, CA_PROP_APPLICATION_NAME, "Vesk", nullptr);
    }
    // Playback is asynchronous; a sound missing from the theme just returns an error we ignore.
    canberra()->play(context_, 0, CA_PROP_EVENT_ID, eventID.c_str(), nullptr);
}

}  // namespace vesk
