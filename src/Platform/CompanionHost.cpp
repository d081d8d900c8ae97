/*
 * Hands out the installed CompanionHost service; setCompanionHost replaces the one `installed`
 * holds.
 */
#include "Platform/CompanionHost.h"

#include "Platform/InstalledService.h"

#include "Platform/linux/Desktop/QtCompanionHost.h"

namespace vesk {

namespace {
InstalledService<CompanionHost, QtCompanionHost> installed;
}

CompanionHost &companionHost() { return installed.get(); }

void setCompanionHost(CompanionHost *host) { installed.install(host); }

}  // namespace vesk
