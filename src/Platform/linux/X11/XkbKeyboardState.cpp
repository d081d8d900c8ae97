#include "Platform/DisplayServer.h"
#include "Platform/InstalledService.h"
#include "Platform/KeyboardState.h"
#include "Platform/linux/DBus/KdeKeyboardLayouts.h"
#include "Platform/linux/Devices/LedKeyboardState.h"
#include "Platform/linux/Wayland/SwayIpc.h"
#include "Platform/linux/X11/XcbKeyboard.h"

#include <QGuiApplication>

#include <functional>
#include <memory>

namespace vesk {

namespace {

// XKB's state as the keyboard connection keeps it from its notifications.
class XkbKeyboardState final : public KeyboardState {
public:
    XkbKeyboardState() : keyboard_(XcbKeyboard::shared())
    {
        if (!keyboard_)
            return;
        connection_ = keyboard_->stateChanged.connect([this] {
            modifiersChanged();
            layoutChanged();
        });
    }
    bool capsLock() const override { return keyboard_ && keyboard_->capsLock(); }
    std::optional<std::string> layoutName() const override
    {
        return keyboard_ ? keyboard_->groupName() : std::nullopt;
    }
    // What is read here changes only as XKB's notifications are handled, and each such change is
    // announced; without XKB or a display it never changes at all.
    bool notifiesEveryChange() const override { return true; }

private:
    XcbKeyboard *keyboard_;
    Connection connection_;
};

// XKB where Qt's windows are on X11. On Wayland XKB's state (through XWayland) follows only while an
// X11 window has the focus, so there, and without XKB, the keyboards' lights tell Caps Lock and the
// desktop the layout: sway over its socket where it runs, else KDE Plasma on the session bus
// whenever its keyboard service is there. Elsewhere no layout is known.
class DesktopKeyboardState final : public KeyboardState {
public:
    bool capsLock() const override { return state().capsLock(); }
    std::optional<std::string> layoutName() const override
    {
        state();
        return layoutName_ ? layoutName_() : state_->layoutName();
    }
    bool notifiesEveryChange() const override { return state().notifiesEveryChange(); }

private:
    // Made when first asked about, not as the service is: on X11 it opens a connection of its own
    // and reads the keymap, which nothing on screen needs before the island's first frame.
    KeyboardState &state() const
    {
        if (!state_)
            const_cast<DesktopKeyboardState *>(this)->make();
        return *state_;
    }
    void make()
    {
        const bool wayland = displayServer() == DisplayServer::wayland;
        if (!wayland && XcbKeyboard::shared()) {
            state_ = std::make_unique<XkbKeyboardState>();
        } else {
            state_ = std::make_unique<LedKeyboardState>();
            if (SwayIpc *sway = SwayIpc::shared()) {
                layoutName_ = [sway] { return sway->layoutName(); };
                desktopLayout_ = sway->layoutChanged.connect([this] { layoutChanged(); });
            } else if (qGuiApp) {
                kde_ = std::make_unique<KdeKeyboardLayouts>();
                layoutName_ = [kde = kde_.get()] { return kde->layoutName(); };
                desktopLayout_ = kde_->layoutChanged.connect([this] { layoutChanged(); });
            }
        }
        modifiers_ = state_->modifiersChanged.connect([this] { modifiersChanged(); });
        layout_ = state_->layoutChanged.connect([this] { layoutChanged(); });
    }

    std::unique_ptr<KeyboardState> state_;
    std::unique_ptr<KdeKeyboardLayouts> kde_;
    // The desktop's own word on the layout, where it gives one.
    std::function<std::optional<std::string>()> layoutName_;
    Connection modifiers_, layout_, desktopLayout_;
};

InstalledService<KeyboardState, DesktopKeyboardState> installed;

}  // namespace

KeyboardState &keyboardState() { return installed.get(); }
void setKeyboardState(KeyboardState *service) { installed.install(service); }

}  // namespace vesk
