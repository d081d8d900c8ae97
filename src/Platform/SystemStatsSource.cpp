/*
 * Holds the process-wide system stats source, which by default samples this Linux machine with "/"
 * as its disk, and names thermal states.
 */
#include "Platform/SystemStatsSource.h"

#include "Platform/InstalledService.h"

#include "Platform/linux/Devices/LinuxSystemStats.h"

namespace vesk {

namespace {
struct RootSystemStats final : LinuxSystemStats {
    // Fixes the volume path, so that the type can be built with no argument.
    RootSystemStats() : LinuxSystemStats("/") {}
};
InstalledService<SystemStatsSource, RootSystemStats> installed;
}  // namespace

SystemStatsSource &systemStatsSource() { return installed.get(); }

void setSystemStatsSource(SystemStatsSource *source) { installed.install(source); }

const char *thermalName(SystemStatsSource::Thermal thermal)
{
    switch (thermal) {
    case SystemStatsSource::Thermal::nominal: return "nominal";
    case SystemStatsSource::Thermal::fair: return "fair";
    case SystemStatsSource::Thermal::serious: return "serious";
    case SystemStatsSource::Thermal::critical: return "critical";
    }
    // Reached only for a value outside the four enumerators; it reads as nominal.
    return "nominal";
}

}  // namespace vesk
