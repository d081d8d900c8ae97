/*
 * Keeps the installed calendar in a function-local static; current copies it, or gives a default
 * calendar when none is set.
 */
#include "Services/Readouts/UserCalendar.h"

namespace vesk {

namespace {
std::optional<UserCalendar> &installed()
{
    static std::optional<UserCalendar> calendar;
    return calendar;
}
}  // namespace

UserCalendar UserCalendar::current() { return installed() ? *installed() : UserCalendar{}; }

void UserCalendar::setCurrent(std::optional<UserCalendar> calendar) { installed() = std::move(calendar); }

}  // namespace vesk
