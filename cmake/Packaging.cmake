# Install rules and the Debian package (scripts/package runs CPack).
#
# The package keeps the program directory whole under /opt/vantrel: the program finds its
# libraries, help topics and property list beside its own executable. Around it: a command
# on the PATH, the manual pages, the desktop entry and the icon.

set(VNT_OPT_DIR opt/vantrel)

set(vnt_programs vantrel scanner-sim vantrel-crashbox dbgview)
set(vnt_libraries scl135 scl135d scl120 scl120d inspector splash)
foreach(target IN LISTS vnt_programs vnt_libraries)
  if(TARGET ${target})
    install(TARGETS ${target}
      RUNTIME DESTINATION ${VNT_OPT_DIR}
      LIBRARY DESTINATION ${VNT_OPT_DIR}
      COMPONENT vantrel)
  endif()
endforeach()
# The parameter list of the scanner properties editor, read from the program directory.
configure_file(${PROJECT_SOURCE_DIR}/packaging/propeng.ini ${VANTREL_PROGRAM_DIR}/propeng.ini
  COPYONLY)
install(FILES ${VANTREL_PROGRAM_DIR}/propeng.ini DESTINATION ${VNT_OPT_DIR} COMPONENT vantrel)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/manual/ DESTINATION ${VNT_OPT_DIR}/manual
  COMPONENT vantrel)

# /usr/bin/vantrel -> /opt/vantrel/vantrel. The program finds its directory through
# /proc/self/exe, which names the link's target.
set(vnt_link ${CMAKE_BINARY_DIR}/packaging/vantrel)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)
file(CREATE_LINK /${VNT_OPT_DIR}/vantrel ${vnt_link} SYMBOLIC)
install(FILES ${vnt_link} DESTINATION usr/bin COMPONENT vantrel)

install(FILES ${VANTREL_MAN_PAGES} DESTINATION usr/share/man/man1 COMPONENT vantrel)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/vantrel.desktop
  DESTINATION usr/share/applications COMPONENT vantrel)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/vantrel.svg
  DESTINATION usr/share/icons/hicolor/scalable/apps COMPONENT vantrel)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Morvane")
set(CPACK_PACKAGE_CONTACT "Morvane tech support <support@vantrel.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "host driver for the pocket memory barcode scanner")
set(CPACK_PACKAGE_DESCRIPTION
  "VANTREL downloads the barcodes stored in a pocket memory barcode scanner over a serial
link and delivers each one to a log file, to a database over ODBC and as keystrokes.
It runs as a tray program or, with --headless, without any display. The package
includes a scanner emulator (scanner-sim) and the HTML manual.")
# Paths above are relative to the root of the target system.
set(CPACK_PACKAGING_INSTALL_PREFIX /)
set(CPACK_SET_DESTDIR OFF)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://vantrel.example")
# dpkg-shlibdeps finds the libraries every binary links (libc, libstdc++, libodbc2, libx11,
# libxtst, libxcb, Qt 6 where built). unixODBC's driver manager configuration and tools are
# needed beside libodbc2 and are declared by hand. Without dpkg-shlibdeps the whole list is
# declared by hand.
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(vnt_depends "unixodbc")
else()
  set(vnt_depends "unixodbc, libodbc2, libx11-6, libxtst6, libxcb1, libstdc++6, libc6")
  if(VANTREL_WITH_QT)
    string(APPEND vnt_depends ", libqt6widgets6, libqt6gui6, libqt6core6")
  endif()
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${vnt_depends}")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libsqliteodbc")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "odbc-postgresql, odbc-mariadb, socat")
# The private libraries live in /opt/vantrel and are loaded by path, never through the
# dynamic loader's search path: tell dpkg-shlibdeps where they are.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/bin)
include(CPack)
