# What `cmake --install` puts under the prefix: the program, the ONNX Runtime it links (no
# Debian package has it), the desktop entry and the icons. The pages are packed in the program.
set(NORVALESK_APP_ID com.norvalesk.desktop)
set(norvalesk_private_libdir lib/norvalesk)
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME norvalesk)

# The installed program finds its private libraries beside itself, wherever the prefix is.
set_target_properties(norvalesk PROPERTIES INSTALL_RPATH "$ORIGIN/../${norvalesk_private_libdir}")
install(TARGETS norvalesk RUNTIME DESTINATION bin)

# The setup's folder holds the soname as a link to the real file: install the file under the soname.
file(REAL_PATH "${NORVALESK_ORT_DIR}/lib/libonnxruntime.so.1" norvalesk_ort_library)
install(FILES "${norvalesk_ort_library}" DESTINATION ${norvalesk_private_libdir} RENAME libonnxruntime.so.1
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

foreach(icon 32x32:32x32 64x64:64x64 128x128:128x128 128x128@2x:256x256)
  string(REPLACE ":" ";" icon "${icon}")
  list(GET icon 0 icon_file)
  list(GET icon 1 icon_size)
  install(FILES ${CMAKE_SOURCE_DIR}/icons/${icon_file}.png DESTINATION share/icons/hicolor/${icon_size}/apps
          RENAME ${NORVALESK_APP_ID}.png)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/icons/norvalesk-mark.svg DESTINATION share/icons/hicolor/scalable/apps
        RENAME ${NORVALESK_APP_ID}.svg)

# The entry names the program by its installed path, known only when installing (--prefix may
# differ from the configured prefix). GTK names the window's class after the program's file
# name with its first letter in upper case: "norvalesk" runs as "Norvalesk".
install(CODE "
  set(norvalesk_desktop_template \"${CMAKE_SOURCE_DIR}/packaging/${NORVALESK_APP_ID}.desktop.in\")
  set(norvalesk_desktop_folder \"${CMAKE_BINARY_DIR}/install-desktop\")
  set(norvalesk_desktop_name ${NORVALESK_APP_ID}.desktop)
  set(norvalesk_wm_class Norvalesk)
  include(\"${CMAKE_SOURCE_DIR}/cmake/InstallDesktopEntry.cmake\")
")
