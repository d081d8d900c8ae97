# What an install puts down, and `make deb`: the same tree as a Debian package under /usr.
#
# The program, its libraries under lib/vesk (it finds them from its own place), the desktop entry,
# the icon in the hicolor theme and the package documentation.
install(TARGETS vesk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(CODE "set(VESK_DESKTOP_SOURCE \"${CMAKE_SOURCE_DIR}/data/vesk.desktop\")
  set(VESK_DESKTOP_OUTPUT \"${CMAKE_BINARY_DIR}/generated/install/vesk.desktop\")
  set(VESK_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  include(\"${CMAKE_SOURCE_DIR}/cmake/DesktopEntry.cmake\")")
install(FILES ${CMAKE_BINARY_DIR}/generated/install/vesk.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/vesk.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

configure_file(data/changelog.in ${CMAKE_BINARY_DIR}/generated/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/generated/changelog.gz
  COMMAND gzip -9 -n -c ${CMAKE_BINARY_DIR}/generated/changelog > ${CMAKE_BINARY_DIR}/generated/changelog.gz
  DEPENDS ${CMAKE_BINARY_DIR}/generated/changelog VERBATIM)
add_custom_target(vesk_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/generated/changelog.gz)
install(FILES data/copyright ${CMAKE_BINARY_DIR}/generated/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vesk)

# The Debian package. Its dependencies are worked out from the binaries (dpkg-shlibdeps), plus
# what Vesk opens or runs only when it needs it, which no binary names: the companion runs in
# /usr/bin/perl, sound goes through libpulse, sound files through libsndfile, theme sounds
# through libcanberra, GNOME's settings through GIO, signatures through libcrypto, and the island
# is drawn with the Inter and Material Design Icons fonts. A package install never updates
# itself (it has no bundle), so tar, which only the bundle's updater runs, is not named (every
# Debian system has it).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vesk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Vesk developers")
set(CPACK_PACKAGE_CONTACT "Vesk developers <vesk@vesk.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://vesk.example")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "perl, libpulse0, libsndfile1, libcanberra0, libglib2.0-0, libssl3, fonts-inter, fonts-materialdesignicons-webfont")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "pulseaudio | pipewire-pulse, upower, qt6-image-formats-plugins, sound-theme-freedesktop, fonts-noto-cjk, fonts-noto-color-emoji")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "jq")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "black island at the top of each display for music and readouts")
set(CPACK_PACKAGE_DESCRIPTION
"Vesk puts a black island at the top centre of each display of an X11 desktop.
Closed, it shows what is playing in any MPRIS media player, short readouts
(volume, brightness, battery, Caps Lock, keyboard layout, audio devices) and
ongoing activities (a timer, the next calendar event, downloads). Hovering,
clicking or scrolling opens it into pages: a media player with artwork and
controls, a month calendar read from iCalendar files, a timer and stopwatch,
and extension pages.

The package does not update itself: new versions come as new packages.")
include(CPack)
