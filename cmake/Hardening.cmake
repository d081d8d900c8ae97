# Debian's hardening flags, as its packages are built with them (dpkg-buildflags with every
# hardening feature: stack protector, format checks, _FORTIFY_SOURCE, read-only relocations bound
# at start). Only the hardening part is taken: the optimisation and debug flags stay the build
# type's, and file-prefix-map is left out so that the debugger finds the sources of a build tree.
# Without dpkg-buildflags (not a Debian system) nothing changes.
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(DPKG_BUILDFLAGS)
  set(hardening_compile)
  set(hardening_link)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${DPKG_BUILDFLAGS} --get ${kind}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    foreach(flag ${flags})
      if(flag MATCHES "^-(g|O[0-9s]?|ffile-prefix-map=.*|fdebug-prefix-map=.*)$")
        continue()
      endif()
      if(kind STREQUAL "LDFLAGS")
        list(APPEND hardening_link ${flag})
      else()
        list(APPEND hardening_compile ${flag})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES hardening_compile)
  # _FORTIFY_SOURCE needs an optimised build; a Debug build (-O0) would only warn about it.
  foreach(flag ${hardening_compile})
    if(flag MATCHES "_FORTIFY_SOURCE")
      add_compile_options($<$<NOT:$<CONFIG:Debug>>:${flag}>)
    else()
      add_compile_options(${flag})
    endif()
  endforeach()
  add_link_options(${hardening_link})
  message(STATUS "Debian hardening flags: ${hardening_compile} ${hardening_link}")
endif()
