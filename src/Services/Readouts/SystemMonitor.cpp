#include "Services/Readouts/SystemMonitor.h"

namespace vesk {

SystemMonitor::SystemMonitor(KeyboardState &keyboard, FocusStatus &focus) : keyboard_(keyboard), focus_(focus) {}

void SystemMonitor::start()
{
    if (started_)
        return;
    started_ = true;
    // The state at the start is the base: the keyboard is first asked here, not as the monitor is
    // made (asking may open a connection of its own to the display).
    capsLock_ = keyboard_.capsLock();
    inputSource_ = keyboard_.layoutName();
    layout_ = keyboard_.layoutChanged.connect([this] { inputSourceChanged(); });
    modifiers_ = keyboard_.modifiersChanged.connect([this] {
        followCapsLockSource();
        checkCapsLock();
    });
    followCapsLockSource();
    focusSource_ = focus_.sourceChanged.connect([this] { followFocusSource(); });
    followFocusSource();
}

void SystemMonitor::followCapsLockSource()
{
    // A keyboard that announces every change has nothing for a poll to find, and sparing the
    // poll spares the process nine wake-ups in ten. Whether it does may change (a keyboard with a
    // light plugged in), which it says as a change of the modifiers.
    if (keyboard_.notifiesEveryChange())
        capsLockPoll_.reset();
    else if (!capsLockPoll_.connected())
        capsLockPoll_ = tick_.subscribe([this] { checkCapsLock(); });
}

void SystemMonitor::followFocusSource()
{
    // Where nothing could say whether a Focus is on there is nothing to ask: the poll waits,
    // waking nothing, until a source comes.
    if (!focus_.hasSource())
        focusPoll_.reset();
    else if (!focusPoll_.connected())
        focusPoll_ = tick_.subscribe([this] { pollFocus(); }, focusEvery);
}

void SystemMonitor::checkCapsLock()
{
    const bool on = keyboard_.capsLock();
    if (on == capsLock_)
        return;
    capsLock_ = on;
    if (onCapsLock)
        onCapsLock(on);
}

void SystemMonitor::inputSourceChanged()
{
    auto name = keyboard_.layoutName();
    if (!name || name == inputSource_)
        return;
    inputSource_ = name;
    if (onInputSource)
        onInputSource(*name);
}

void SystemMonitor::pollFocus()
{
    const auto focused = focus_.focusIfAuthorised();
    if (!focused)
        return;
    const auto previous = isFocused_;
    isFocused_ = focused;
    if (previous && *previous != *focused && onFocus)
        onFocus(*focused);
}

bool SystemMonitor::hasFocusAccess() { return focusStatus().isAuthorised(); }

void SystemMonitor::requestFocusAccess(std::function<void(bool)> done) { focusStatus().request(std::move(done)); }

}  // namespace vesk
