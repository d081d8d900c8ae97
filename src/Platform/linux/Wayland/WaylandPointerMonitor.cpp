/*
 * Keeps the pointer's last position and the set of buttons held over the panels, updated from the
 * connection's pointer activity, then forwards each activity through activity().
 */
#include "Platform/linux/Wayland/WaylandPointerMonitor.h"

#include "Platform/linux/Wayland/WaylandConnection.h"

namespace vesk {

WaylandPointerMonitor::WaylandPointerMonitor(WaylandConnection &connection)
    : position_(WaylandConnection::nowhere, WaylandConnection::nowhere)
{
    connection_ = connection.pointerActivity.connect([this](const PointerActivity &a) {
        position_ = a.position;
        // Buttons 1 to 31 get a bit; any other number gives 0, which neither sets nor clears one.
        const unsigned bit = a.button > 0 && a.button < 32 ? 1u << a.button : 0;
        if (a.kind == PointerActivity::Kind::press)
            buttons_ |= bit;
        else if (a.kind == PointerActivity::Kind::release)
            buttons_ &= ~bit;
        else if (!a.overOwnWindow)
            buttons_ = 0;  // gone from every panel: whatever is held is the other window's
        activity(a);
    });
}

}  // namespace vesk
