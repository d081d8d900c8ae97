#pragma once

namespace vesk {

// The window system's translucent materials. A system glass material lets the island's lower part
// show what lies behind it; where there is none, the island is drawn solid black.
class Materials {
public:
    virtual ~Materials() = default;
    virtual bool hasGlass() const = 0;
    // Whether a soft shadow may show around the island. Not on XWayland, where every pixel a window
    // shows takes the pointer: a shadow would be a band around the island that swallows clicks
    // meant for the windows beneath.
    virtual bool hasShadows() const = 0;
};

// The installed service: the Linux one unless a test or tool installed another.
Materials &materials();
void setMaterials(Materials *materials);  // nullptr restores the Linux one

}  // namespace vesk
