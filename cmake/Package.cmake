# The Debian package: the same install under /usr, stripped, with the copyright and changelog
# Debian's policy asks for. Made with `cpack` in the build folder (see README.md).
set(norvalesk_maintainer_email suporte@norvalesk.com.br)
execute_process(COMMAND git log -1 --format=%aD WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                OUTPUT_VARIABLE norvalesk_release_date OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(norvalesk_release_date STREQUAL "")
  string(TIMESTAMP norvalesk_release_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
endif()
set(version ${PROJECT_VERSION})
set(maintainer_email ${norvalesk_maintainer_email})
set(date ${norvalesk_release_date})
set(norvalesk_deb_doc ${CMAKE_BINARY_DIR}/deb-doc)
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${norvalesk_deb_doc}/changelog @ONLY)
# Compressed when configuring, so the package never waits on a build step; -n keeps it reproducible.
execute_process(COMMAND gzip -9nc ${norvalesk_deb_doc}/changelog OUTPUT_FILE ${norvalesk_deb_doc}/changelog.gz
                RESULT_VARIABLE gzip_status)
if(NOT gzip_status EQUAL 0)
  message(FATAL_ERROR "gzip could not compress ${norvalesk_deb_doc}/changelog")
endif()
# Only the package carries these: a plain `cmake --install` leaves them out.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${norvalesk_deb_doc}/changelog.gz
        DESTINATION share/doc/norvalesk COMPONENT deb-only EXCLUDE_FROM_ALL
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/lintian-overrides DESTINATION share/lintian/overrides RENAME norvalesk
        COMPONENT deb-only EXCLUDE_FROM_ALL PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME norvalesk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Norvalesk)
set(CPACK_PACKAGE_CONTACT "Norvalesk <${norvalesk_maintainer_email}>")
# Debian's synopsis may not begin with the package's name.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop shell of the Norvalesk legal assistant")
set(CPACK_PACKAGE_DESCRIPTION "Desktop program of the Norvalesk legal assistant for Brazilian lawyers:
conversations about the office's cases, court processes, documents and
deadlines; meetings recorded and transcribed on the machine; computer use
within a scope the lawyer grants.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};norvalesk;norvalesk;/" "${CMAKE_BINARY_DIR};norvalesk;deb-only;/")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://norvalesk.com.br)
# Shared libraries through dpkg-shlibdeps, which finds the private ONNX Runtime inside the package
# through the program's $ORIGIN RPATH; xdg-open opens addresses in the browser, and Symbola draws
# the pages' symbols that no stock face has (⛓).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils, fonts-symbola")
include(CPack)
