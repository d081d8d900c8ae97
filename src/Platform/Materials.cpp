#include "Platform/Materials.h"

#include "Platform/InstalledService.h"

#include "Platform/linux/OpaqueMaterials.h"

namespace vesk {

namespace {
InstalledService<Materials, OpaqueMaterials> installed;
}

Materials &materials() { return installed.get(); }

void setMaterials(Materials *materials) { installed.install(materials); }

}  // namespace vesk
