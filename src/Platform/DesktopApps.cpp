/*
 * Hands out the installed DesktopApps service; setDesktopApps replaces the one `installed` holds.
 */
#include "Platform/DesktopApps.h"

#include "Platform/InstalledService.h"

#include "Platform/linux/Desktop/XdgDesktopApps.h"

namespace vesk {

namespace {
InstalledService<DesktopApps, XdgDesktopApps> installed;
}

DesktopApps &desktopApps() { return installed.get(); }

void setDesktopApps(DesktopApps *apps) { installed.install(apps); }

}  // namespace vesk
