# Runs at install time (CMAKE_INSTALL_PREFIX is the prefix being installed to): writes the
# desktop entry naming the installed program. Expects norvalesk_desktop_template,
# norvalesk_desktop_folder (where the entry is written first), norvalesk_desktop_name and
# norvalesk_wm_class.
set(exec "${CMAKE_INSTALL_PREFIX}/bin/norvalesk")
# The entry's Exec rules: a path with reserved characters is double-quoted, with " ` $ and \
# escaped inside the quotes, and every \ escaped once more for the entry's string type.
if(exec MATCHES "[][ \t\n\"'\\\\><~|&;$*?#()`]")
  string(REPLACE "\\" "\\\\" exec "${exec}")
  string(REPLACE "\"" "\\\"" exec "${exec}")
  string(REPLACE "`" "\\`" exec "${exec}")
  string(REPLACE "$" "\\$" exec "${exec}")
  string(REPLACE "\\" "\\\\" exec "${exec}")
  set(exec "\"${exec}\"")
endif()
set(wm_class "${norvalesk_wm_class}")
# One file per destination: an install and a package may be made from one build at once.
string(MD5 destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(output "${norvalesk_desktop_folder}/${destination}/${norvalesk_desktop_name}")
configure_file("${norvalesk_desktop_template}" "${output}" @ONLY)
file(INSTALL "${output}" DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications")
