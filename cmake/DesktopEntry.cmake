# Run at install time: writes the desktop entry for the prefix being installed to. It names the
# program by its full path unless that is /usr/bin/vesk, which every session finds in its PATH
# (~/.local/bin is not always there). The path is quoted as an Exec argument (a backslash, double
# quote, backquote and dollar take a backslash, a percent sign doubles, as the autostart entry
# Vesk writes has it), then escaped as an entry's string (backslashes double).
file(READ "${VESK_DESKTOP_SOURCE}" entry)
set(program "${CMAKE_INSTALL_PREFIX}/${VESK_BINDIR}/vesk")
if(NOT program STREQUAL "/usr/bin/vesk")
  string(REPLACE "\\" "\\\\" quoted "${program}")
  string(REPLACE "\"" "\\\"" quoted "${quoted}")
  string(REPLACE "`" "\\`" quoted "${quoted}")
  string(REPLACE "$" "\\$" quoted "${quoted}")
  string(REPLACE "%" "%%" quoted "${quoted}")
  string(REPLACE "\\" "\\\\" quoted "${quoted}")
  string(REPLACE "Exec=vesk" "Exec=\"${quoted}\"" entry "${entry}")
endif()
file(WRITE "${VESK_DESKTOP_OUTPUT}" "${entry}")
