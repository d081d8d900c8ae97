/*
 * Grabs the wanted media keys through the shared grab and decides each of their events in process,
 * which the grab's callback calls. start sets the wanted set and starts a repeating timer; while
 * trust lasts, each tick runs retry, which releases unwanted keys, forgets keys the grab lost and
 * grabs missing ones. held_ records what is grabbed, and swallowed_ records the keys whose
 * key-down was consumed, so that their key-up is deleted too. removeTap empties both.
 */
#include "Services/Readouts/MediaKeyTap.h"

#include <string>

namespace vesk {

namespace {
// The tap disabled by a time-out or by user input: there is no such notice on X11, but a tap that
// gets one takes its keys again at once.
constexpr uint32_t disabledByTimeout = 0xFFFFFFFE;
constexpr uint32_t disabledByUserInput = 0xFFFFFFFF;
}  // namespace

MediaKeyTap::MediaKeyTap(MediaKeyGrab &grab, AccessibilityTrust &trust) : grab_(grab), trust_(trust)
{
    // The grab's callback gets the inverse of process, so true there means the event is deleted.
    grab_.onEvent = [this](const SystemKeyEvent &event) { return !process(event); };
}

MediaKeyTap::~MediaKeyTap()
{
    stop();
    // Cleared after stop so that the grab keeps no callback into a destroyed tap.
    grab_.onEvent = nullptr;
}

int MediaKeyTap::code(Key key)
{
    switch (key) {
    case Key::volumeUp:
        return mediakey::soundUp;
    case Key::volumeDown:
        return mediakey::soundDown;
    case Key::mute:
        return mediakey::mute;
    case Key::brightnessUp:
        return mediakey::brightnessUp;
    case Key::brightnessDown:
        return mediakey::brightnessDown;
    }
    return -1;
}

std::optional<MediaKeyTap::Key> MediaKeyTap::key(int code)
{
    for (Key key : allKeys) {
        if (MediaKeyTap::code(key) == code)
            return key;
    }
    return std::nullopt;
}

const char *MediaKeyTap::name(Key key)
{
    switch (key) {
    case Key::volumeUp:
        return "volumeUp";
    case Key::volumeDown:
        return "volumeDown";
    case Key::mute:
        return "mute";
    case Key::brightnessUp:
        return "brightnessUp";
    case Key::brightnessDown:
        return "brightnessDown";
    }
    return "";
}

std::optional<MediaKeyTap::Key> MediaKeyTap::named(const std::string &text)
{
    for (Key key : allKeys) {
        if (text == name(key))
            return key;
    }
    return std::nullopt;
}

void MediaKeyTap::start(const Keys &wanted)
{
    wanted_ = wanted;
    // A second start keeps the running timer; it only replaces the wanted set and retries at once.
    if (!retryTimer_.isRunning())
        retryTimer_.start(retryInterval, [this] { retry(); });
    retry();
}

void MediaKeyTap::retry()
{
    // Without trust every held key is released, but the timer keeps running, so state reads
    // waiting.
    if (!trust_.isTrusted()) {
        removeTap();
        return;
    }
    for (auto it = held_.begin(); it != held_.end();) {
        // Its swallowed mark goes too, so a later key-up of that key is not deleted.
        if (!wanted_.count(*it)) {
            grab_.release(code(*it));
            swallowed_.erase(*it);
            it = held_.erase(it);
        } else {
            ++it;
        }
    }
    for (Key key : wanted_) {
        // A key the desktop took back after a keymap change counts as missing again.
        if (held_.count(key) && !grab_.isHeld(code(key)))
            held_.erase(key);
        // A refused grab leaves the key missing until the next tick tries again.
        if (!held_.count(key) && grab_.grab(code(key)))
            held_.insert(key);
    }
}

void MediaKeyTap::stop()
{
    retryTimer_.stop();
    removeTap();
}

void MediaKeyTap::removeTap()
{
    for (Key key : held_)
        grab_.release(code(key));
    held_.clear();
    swallowed_.clear();
}

MediaKeyTap::State MediaKeyTap::state() const
{
    if (!retryTimer_.isRunning())
        return State::off;
    return held_.empty() ? State::waiting : State::armed;
}

bool MediaKeyTap::process(const SystemKeyEvent &event)
{
    if (event.type == disabledByTimeout || event.type == disabledByUserInput) {
        if (!held_.empty())
            retry();
        return true;
    }
    if (event.type != SystemKeyEvent::systemDefined || event.subtype != SystemKeyEvent::auxiliaryButtons)
        return true;
    const int64_t data1 = event.data1;
    // Anything outside 0..0x7FFFF passes, so a key code is at most 7. For example, 0x30A00 gives
    // code 3 and the state byte 0x0A00.
    if (data1 < 0 || data1 > 0x7FFFF)
        return true;
    const auto key = MediaKeyTap::key(int((data1 >> 16) & 0xFF));
    if (!key)
        return true;
    // The auto-repeat bit is not looked at: each repeat of a held key is a further key-down.
    if ((data1 & 0xFF00) != SystemKeyEvent::keyDown)
        return swallowed_.erase(*key) == 0;
    const bool fine = (event.flags & SystemKeyEvent::shift) && (event.flags & SystemKeyEvent::option);
    // With no handler, or when the handler declines, the key-down passes and is not marked
    // swallowed.
    if (!handler || !handler(*key, fine))
        return true;
    swallowed_.insert(*key);
    return false;
}

}  // namespace vesk
