#pragma once

#include "Kit/Kit.h"

#include <QString>

namespace vesk {

class NotchViewModel;

// The tour's page of things Vesk can do beyond the island itself: the calendars it reads (how
// many, from where, and a button that opens their folder), taking over the volume and brightness
// HUD (a switch over that setting) and launching at login. The rows are read afresh on every
// redraw and, while the page is visible, every second; hidden, the rows wait an hour between
// reads (so in practice nothing polls).
struct AccessStep {
    NotchViewModel *model = nullptr;

    kit::Element body(const kit::Env &env) const;
    friend bool operator==(const AccessStep &, const AccessStep &) = default;

    // The calendar row's texts: where calendars come from (the folder as the user would type it,
    // "~" for the home folder), and how many were found.
    static QString calendarSources(const QString &folder, const QString &home);
    static QString calendarCount(int count);
    // Makes the calendar folder when it is missing and shows it in the file manager; the store
    // looks again so that it watches a folder made just now.
    static void openCalendarFolder(const QString &folder, NotchViewModel *model);

    static constexpr double visiblePeriod = 1;  // seconds between reads while shown
};

}  // namespace vesk
