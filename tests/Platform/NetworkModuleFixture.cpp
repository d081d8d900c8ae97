// A network module for the loader's tests: one entry of this build, one of another, one without a
// tag. It has no entry named "vesk_probe_absent".
#include "NetworkModuleProbe.h"
#include "Platform/NetworkModule.h"

namespace {

struct Probe final : NetworkModuleProbe {
    int answer() const override { return 42; }
};

NetworkModuleProbe *makeProbe() { return new Probe; }

}  // namespace

extern "C" VESK_NETWORK_MODULE_EXPORT const vesk::NetworkModuleEntry<NetworkModuleProbe> vesk_probe{vesk::networkModuleTag,
                                                                                                       makeProbe};
extern "C" VESK_NETWORK_MODULE_EXPORT const vesk::NetworkModuleEntry<NetworkModuleProbe> vesk_probe_stale{
    "vesk-network 0.9 build 1 qt 6.2.4", makeProbe};
extern "C" VESK_NETWORK_MODULE_EXPORT const vesk::NetworkModuleEntry<NetworkModuleProbe> vesk_probe_untagged{nullptr,
                                                                                                                makeProbe};
