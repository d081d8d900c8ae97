#pragma once

#include "Base/Signal.h"
#include "Platform/Screens.h"

#include <QObject>

#include <memory>

class QScreen;

namespace vesk {

// Screens from Qt's QScreen list. No Linux display has a camera housing, so the safe area is 0 and
// there are no auxiliary top areas. On Wayland a display's scale is the fractional one the
// compositor prefers where it says so, else Qt's. Qt's screen signals are gathered and compared with the last
// list one event-loop turn later, so a burst of changes (an output re-arranged) is reported once.
class QtScreens final : public Screens {
public:
    QtScreens();
    ~QtScreens() override;

    std::vector<Screen> screens() const override;
    // As last reported: looked up without asking Qt for every display again, which each island
    // does whenever any display changes.
    std::optional<Screen> screen(uint32_t displayNumber) const override;

private:
    void watch(QScreen *screen);
    void scheduleRescan();
    void rescan();

    mutable DisplayNumbers numbers_;
    std::vector<Screen> last_;
    std::unique_ptr<QObject> context_;
    Connection waylandOutputs_;
    bool rescanPending_ = false;
};

}  // namespace vesk
