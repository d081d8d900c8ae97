# The functions a program runs from its start to rest and while it plays, placed side by side at
# the front of its code. The kernel maps code 64 KB around each page that runs, so the two thousand
# or so such functions, spread over the whole program, keep all of its 2.3 MB of code in memory;
# placed together, about 1 MB. The list (one symbol a line, `#` lines are comments) is written by
# bench/code-order. A name the program no longer has matches nothing, and a function the list does
# not name is linked after the list, so a list that is out of date only keeps more code in memory.
#
# Each function is in a section of its own (-ffunction-sections): `.text.NAME`, or with the prefix
# GCC gives code that runs once (`startup`) or often (`hot`). The link script is the linker's own
# for the project's link options, asked of it here, with the list's sections first in `.text`: the
# code stays one `.text`, as debuggers and valgrind expect. A linker that does not print its script
# links as before.
function(vesk_order_code target list)
  if(NOT EXISTS ${list})
    return()
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list})

  # The linker's own script, for the options every program of the project links with.
  get_property(options DIRECTORY PROPERTY LINK_OPTIONS)
  set(flags)
  foreach(option ${options})
    if(option MATCHES "^LINKER:(.*)$")
      list(APPEND flags "-Wl,${CMAKE_MATCH_1}")
    elseif(NOT option MATCHES "^\\$<")
      list(APPEND flags ${option})
    endif()
  endforeach()
  separate_arguments(general UNIX_COMMAND "${CMAKE_CXX_FLAGS} ${CMAKE_EXE_LINKER_FLAGS}")
  set(probe ${CMAKE_BINARY_DIR}/generated/code-order-probe)
  file(WRITE ${probe}.cpp "int main() { return 0; }\n")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${general} ${flags} -Wl,--verbose ${probe}.cpp -o ${probe}
    OUTPUT_VARIABLE verbose ERROR_QUIET RESULT_VARIABLE failed)
  file(REMOVE ${probe} ${probe}.cpp)
  if(failed OR NOT verbose MATCHES "\n=+\n(.*)\n=+\n")
    message(STATUS "Code order: the linker does not print its script; the code links in its own order")
    return()
  endif()
  set(script "${CMAKE_MATCH_1}\n")

  file(STRINGS ${list} names REGEX "^[A-Za-z_.$][A-Za-z0-9_.$]*$")
  set(first "    /* The functions of ${list}, in its order. */\n")
  foreach(name ${names})
    if(name MATCHES "^(.+)\\.cold$")
      # The part of a function GCC split off as seldom run is in its own `.text.unlikely.NAME`.
      string(APPEND first "    *(.text.unlikely.${CMAKE_MATCH_1})\n")
    else()
      # A complete object's constructor or destructor (C1, D1) is an alias of the base object's
      # (C2, D2), whose section it shares.
      string(REGEX REPLACE "([CD])1([EI])" "\\12\\2" base "${name}")
      if(base STREQUAL name)
        set(base)
      else()
        set(base " .text.${base}")
      endif()
      string(APPEND first "    *(.text.${name} .text.startup.${name} .text.hot.${name}${base})\n")
    endif()
  endforeach()
  string(REGEX REPLACE "(\n  \\.text[ \t]*:[ \t]*\n  {\n)" "\\1${first}" ordered "${script}")
  if(ordered STREQUAL script)
    message(STATUS "Code order: no .text in the linker's script; the code links in its own order")
    return()
  endif()

  set(output ${CMAKE_BINARY_DIR}/generated/${target}.ld)
  # Written only when it changes, so that configuring again does not link again.
  file(CONFIGURE OUTPUT ${output} CONTENT "${ordered}" @ONLY)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "LINKER:-T,${output}" VESK_LINKER_ORDERS_CODE)
  if(VESK_LINKER_ORDERS_CODE)
    target_link_options(${target} PRIVATE LINKER:-T,${output})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${output})
  endif()
endfunction()
