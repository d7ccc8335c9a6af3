# Installation and packages. "cmake --install" puts kelvor, kelvor-sim and the
# manual page in the conventional places; CPack builds a Debian package on
# Linux and, in the Windows cross build, a .zip with the static kelvor.exe
# and a short readme.
include(GNUInstallDirs)

if(WIN32)
  # Unpacked anywhere, the zip gives kelvor.exe and README.txt side by side.
  install(TARGETS kelvor RUNTIME DESTINATION .)
  install(FILES packaging/windows-readme.txt DESTINATION . RENAME README.txt)
else()
  install(TARGETS kelvor kelvor-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES docs/kelvor.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(KELVOR_PACKAGE_MAINTAINER "kelvor maintainers <kelvor@example.org>"
    CACHE STRING "Maintainer named in the packages")

set(CPACK_PACKAGE_NAME kelvor)
set(CPACK_PACKAGE_VENDOR "kelvor")
set(CPACK_PACKAGE_CONTACT "${KELVOR_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION "kelvor reads the stored measurements out of a SOLA-KORA or VASK-KORA
instrument over a serial port and saves them as a semicolon-separated data
file for the maker's desktop application. kelvor-sim simulates the
instrument on a pseudo-terminal and replays recorded sessions.")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION science)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Dependencies worked out by dpkg-shlibdeps (from dpkg-dev): libc6,
  # libstdc++6, libgcc-s1 in the versions the build linked against.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
