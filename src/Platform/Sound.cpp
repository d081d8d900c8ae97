/*
 * Holds the process-wide Sound service, which is the Canberra one by default, with accessors to
 * read or replace it.
 */
#include "Platform/Sound.h"

#include "Platform/InstalledService.h"

#include "Platform/linux/Pulse/CanberraSound.h"

namespace vesk {

namespace {
InstalledService<Sound, CanberraSound> installed;
}

Sound &sound() { return installed.get(); }

void setSound(Sound *sound) { installed.install(sound); }

}  // namespace vesk
