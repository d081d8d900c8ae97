#pragma once

#include <string>

namespace vesk {

// Why this process cannot show windows on the display it was given, as one line for the user, or
// empty when it can. Asked before the application object is made: Qt ends the process with an
// abort when no display can be opened, where the user should read what Vesk needs instead.
// A platform other than X11 named in QT_QPA_PLATFORM is left to Qt and answers empty.
std::string displayUnavailableReason();

}  // namespace vesk
