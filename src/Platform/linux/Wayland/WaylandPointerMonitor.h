#pragma once

#include "Platform/PointerMonitor.h"

namespace vesk {

class WaylandConnection;

// The pointer as far as a Wayland client sees it: over the panels alone. Elsewhere it is nowhere
// near them, and no button is held there that the panels know of; a click on another window is
// not seen, so nothing closes on a click outside (the island closes as the pointer leaves it).
class WaylandPointerMonitor final : public PointerMonitor {
public:
    explicit WaylandPointerMonitor(WaylandConnection &connection);

    QPointF position() const override { return position_; }
    bool anyButtonHeld() const override { return buttons_ != 0; }

private:
    QPointF position_;
    unsigned buttons_ = 0;  // bit n: button n held
    Connection connection_;
};

}  // namespace vesk
