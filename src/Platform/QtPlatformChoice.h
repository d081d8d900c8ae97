#pragma once

namespace vesk {

// Chooses the display server Qt's windows go to, before the application object is made, so that
// every window of Vesk is on the one its panels use: Wayland where the compositor (WAYLAND_DISPLAY)
// offers a layer shell for the panels, X11 otherwise (through XWayland on a compositor without
// one). A platform the user or a test chose (QT_QPA_PLATFORM) stands.
void chooseQtPlatform();
// Once the application object is made: records the display server Qt went to (displayServer()),
// and programs started from Vesk see the environment Vesk was given, not its choice.
void restoreQtPlatformEnvironment();

// Whether this run is native Wayland: Qt's windows are on Wayland and the panels are layer
// surfaces of the same compositor. Such a run needs no X display, even where DISPLAY names one
// (XWayland's): nothing of Vesk's connects to it. False before the application object is made.
bool nativeWaylandRun();

}  // namespace vesk
