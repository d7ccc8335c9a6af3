# Installation and packages. "cmake --install" puts kelvor, kelvor-sim, the
# manual pages and the copyright in the conventional places; CPack builds a
# Debian package on Linux and, in the Windows cross build, a .zip with the
# static kelvor.exe, a short readme and the license (MIT, in LICENSE).
#
# Both packages are reproducible: with SOURCE_DATE_EPOCH set, two builds from
# clean build folders give the same bytes (scripts/check-reproducible.sh).
# CPack itself dates every file, directory and archive member by
# SOURCE_DATE_EPOCH (CMake 3.25 does, for the DEB and the ZIP generator).
include(GNUInstallDirs)

set(KELVOR_PACKAGE_MAINTAINER "kelvor developers <kelvor@example.org>"
    CACHE STRING "Maintainer named in the packages")

if(WIN32)
  # Unpacked anywhere, the zip gives kelvor.exe, README.txt and LICENSE.txt
  # side by side.
  install(TARGETS kelvor RUNTIME DESTINATION .)
  install(FILES packaging/windows-readme.txt DESTINATION . RENAME README.txt)
  install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
  install(TARGETS kelvor-export RUNTIME DESTINATION .)
else()
  install(TARGETS kelvor kelvor-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(TARGETS kelvor-export RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  # Manual pages and the changelog compressed as Debian wants them: gzip -9,
  # and -n, without the name and time that would make every build differ.
  # The package is native (made here, not from another's source): its Debian
  # changelog is changelog.gz.
  configure_file(packaging/debian/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
  set(compressed_docs)
  foreach(source docs/kelvor.1 docs/kelvor-sim.1 docs/kelvor-export.1
                 ${PROJECT_BINARY_DIR}/packaging/changelog)
    get_filename_component(name ${source} NAME)
    get_filename_component(source ${source} ABSOLUTE)
    set(compressed ${PROJECT_BINARY_DIR}/packaging/${name}.gz)
    add_custom_command(OUTPUT ${compressed}
      COMMAND gzip -9 -n -c ${source} > ${compressed}
      DEPENDS ${source}
      COMMENT "Compressing ${name}")
    list(APPEND compressed_docs ${compressed})
  endforeach()
  add_custom_target(kelvor_compressed_docs ALL DEPENDS ${compressed_docs})

  set(packaging ${PROJECT_BINARY_DIR}/packaging)
  install(FILES ${packaging}/kelvor.1.gz ${packaging}/kelvor-sim.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${packaging}/kelvor-export.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES packaging/debian/copyright ${packaging}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/kelvor)
  # lintian's false alarms about the package, each with its reason, where
  # lintian looks for them.
  install(FILES packaging/debian/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME kelvor)
endif()

set(CPACK_PACKAGE_NAME kelvor)
set(CPACK_PACKAGE_VENDOR "kelvor")
set(CPACK_PACKAGE_CONTACT "${KELVOR_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION "kelvor reads the stored measurements out of a SOLA-KORA or VASK-KORA
instrument over a serial port and saves them as a semicolon-separated data
file for the maker's desktop application, keeping every record in a
per-unit archive. kelvor-export turns data files and the archive into CSV
tables and plots. kelvor-sim simulates the instrument on a pseudo-terminal
and replays recorded sessions.")
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)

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
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()

include(CPack)
