#pragma once

#include "Platform/Materials.h"

namespace vesk {

// Materials whose glass tests switch on and off. Installs itself as the shared service for its
// lifetime.
class SimMaterials final : public Materials {
public:
    explicit SimMaterials(bool glass = false, bool shadows = true) : glass(glass), shadows(shadows)
    {
        setMaterials(this);
    }
    ~SimMaterials() override { setMaterials(nullptr); }
    SimMaterials(const SimMaterials &) = delete;
    SimMaterials &operator=(const SimMaterials &) = delete;

    bool hasGlass() const override { return glass; }
    bool hasShadows() const override { return shadows; }
    bool glass;
    bool shadows;
};

}  // namespace vesk
