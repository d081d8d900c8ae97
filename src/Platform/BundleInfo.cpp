/*
 * Hands out the installed BundleInfo service; setBundleInfo replaces the one `installed` holds.
 */
#include "Platform/BundleInfo.h"

#include "Platform/InstalledService.h"
#include "Platform/linux/Devices/ProcBundleInfo.h"

namespace vesk {

namespace {
InstalledService<BundleInfo, ProcBundleInfo> installed;
}  // namespace

BundleInfo &bundleInfo() { return installed.get(); }

void setBundleInfo(BundleInfo *info) { installed.install(info); }

}  // namespace vesk
