# What an install puts down, and `make deb`: the same tree as a Debian package under /usr.
#
# The program, its libraries under lib/vesk (it finds them from its own place), the desktop entry
# and the software centres' listing (both named by the application's id), the icon in the hicolor
# theme, the manual page and the package documentation.
set(VESK_APP_ID example.vesk.vesk)
install(TARGETS vesk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(CODE "set(VESK_DESKTOP_SOURCE \"${CMAKE_SOURCE_DIR}/data/${VESK_APP_ID}.desktop\")
  set(VESK_DESKTOP_OUTPUT \"${CMAKE_BINARY_DIR}/generated/install/${VESK_APP_ID}.desktop\")
  set(VESK_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  include(\"${CMAKE_SOURCE_DIR}/cmake/DesktopEntry.cmake\")")
install(FILES ${CMAKE_BINARY_DIR}/generated/install/${VESK_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(data/${VESK_APP_ID}.metainfo.xml.in ${CMAKE_BINARY_DIR}/generated/${VESK_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/generated/${VESK_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES data/vesk.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The manual page is written by a small program from the text --help prints (LaunchOptions), so
# the two never disagree.
add_executable(vesk-manual src/App/LaunchOptions.cpp cmake/WriteManualPage.cpp)
target_include_directories(vesk-manual PRIVATE ${CMAKE_BINARY_DIR}/layers/vesk_app ${CMAKE_BINARY_DIR}/generated)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/generated/vesk.1.gz
  COMMAND vesk-manual > ${CMAKE_BINARY_DIR}/generated/vesk.1
  COMMAND gzip -9 -n -c ${CMAKE_BINARY_DIR}/generated/vesk.1 > ${CMAKE_BINARY_DIR}/generated/vesk.1.gz
  DEPENDS vesk-manual VERBATIM)
add_custom_target(vesk_manual DEPENDS ${CMAKE_BINARY_DIR}/generated/vesk.1.gz)
install(FILES ${CMAKE_BINARY_DIR}/generated/vesk.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The changelog names this version and the day it was released.
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C date -u -R -d "${VESK_RELEASE_DATE} 00:00:00 UTC"
  OUTPUT_VARIABLE VESK_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file(data/changelog.in ${CMAKE_BINARY_DIR}/generated/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/generated/changelog.gz
  COMMAND gzip -9 -n -c ${CMAKE_BINARY_DIR}/generated/changelog > ${CMAKE_BINARY_DIR}/generated/changelog.gz
  DEPENDS ${CMAKE_BINARY_DIR}/generated/changelog VERBATIM)
add_custom_target(vesk_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/generated/changelog.gz)
install(FILES data/copyright ${CMAKE_BINARY_DIR}/generated/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vesk)

# Everything an install puts down (`make install`, `make bundle`, `make deb`), without the tests,
# benchmarks and tools.
add_custom_target(vesk_installed ALL)
add_dependencies(vesk_installed vesk vesk_manual vesk_changelog)

# The Debian package. Its dependencies are worked out from the binaries (dpkg-shlibdeps), plus
# what Vesk opens or runs only when it needs it, which no binary names: Qt's Wayland platform
# (without it Qt cannot show a window on a Wayland compositor that offers a layer shell), sound
# through libpulse, sound files through libsndfile, theme sounds through libcanberra, calendar
# files through libical, GNOME's settings through GIO, signatures through libcrypto, and the
# island is drawn with the Inter and Material Design Icons fonts. The companion runs in
# /usr/bin/perl, which perl-base, an essential package, holds. A package install never updates itself (it has no bundle), so tar, which only the
# bundle's updater runs, is not named (every Debian system has it). The libraries under
# /usr/lib/vesk are private to the program: no ldconfig is run for them.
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
  "qt6-wayland, libpulse0, libsndfile1, libcanberra0, libical3, libglib2.0-0, libssl3, fonts-inter, fonts-materialdesignicons-webfont")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "pulseaudio | pipewire-pulse, upower, qt6-image-formats-plugins, sound-theme-freedesktop, fonts-noto-cjk, fonts-noto-color-emoji")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "jq")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "black island at the top of each display for music and readouts")
set(CPACK_PACKAGE_DESCRIPTION
"Vesk puts a black island at the top centre of each display of a Linux
desktop: an X11 one, a Wayland compositor that offers a layer shell (sway and
the other wlroots compositors, KDE Plasma), or GNOME through XWayland. Closed,
it shows what is playing in any MPRIS media player, short readouts (volume,
brightness, battery, Caps Lock, keyboard layout, audio devices) and ongoing
activities (a timer, the next calendar event, downloads). Hovering, clicking or
scrolling opens it into pages: a media player with artwork and controls, a
month calendar read from iCalendar files, a timer and stopwatch, and extension
pages.

The package does not update itself: new versions come as new packages.")
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/DebWithoutLdconfig.cmake)
include(CPack)
