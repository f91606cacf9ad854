# Installation (cmake --install, prefix /usr/local by default, DESTDIR honoured) and the Debian
# package (make package).
include(GNUInstallDirs)

set(QUORVEL_MAINTAINER "Quorvel maintainers <maintainers@users.noreply.c-seed-03166ef7.example>")
set(QUORVEL_ICON_SIZES 16 32 48 128)
set(generated ${CMAKE_BINARY_DIR}/share)
# Installing (and packaging) takes what the build made and builds nothing itself, so the
# package tests can run beside the others without a second build of the tree.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
# Folders made by the install are 0755 whatever the installer's umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The changelog's newest entry must carry the version, so the version stays in one place.
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^quorvel \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog begins with '${changelog_head}', "
    "not with the version ${PROJECT_VERSION} of CMakeLists.txt")
endif()

# Debian's copyright file: the license, in the machine-readable form.
file(READ ${CMAKE_SOURCE_DIR}/LICENSE license_text)
string(REGEX REPLACE "\n+$" "" license_text "${license_text}")
string(REGEX REPLACE "^MIT License\n\n" "" license_body "${license_text}")
string(REGEX REPLACE "^(Copyright [^\n]*)\n\n" "" license_body "${license_body}")
string(REPLACE "\n\n" "\n.\n" license_body "${license_body}")
string(REPLACE "\n" "\n " license_body "${license_body}")
file(WRITE ${generated}/doc/copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: quorvel\n\n"
  "Files: *\n"
  "Copyright: 2026 The Quorvel developers\n"
  "License: Expat\n"
  " ${license_body}\n")

# The icon theme's pictures, made from the program's own icon.
set(built_files)
foreach(size ${QUORVEL_ICON_SIZES})
  set(png ${generated}/icons/hicolor/${size}x${size}/apps/quorvel.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}/icons/hicolor/${size}x${size}/apps
    COMMAND quorvel-icon ${size} ${png}
    DEPENDS quorvel-icon
    COMMENT "Icon ${size}x${size}")
  list(APPEND built_files ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# Manual pages and the changelog, compressed as Debian keeps them (no time stamp inside).
set(QUORVEL_VERSION ${PROJECT_VERSION})
foreach(page quorvel.1 quorvel-chime.1)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/${page}.in ${generated}/man/${page} @ONLY)
endforeach()
foreach(file man/quorvel.1 man/quorvel-chime.1 doc/changelog)
  if(file STREQUAL "doc/changelog")
    set(source ${CMAKE_SOURCE_DIR}/packaging/changelog)
  else()
    set(source ${generated}/${file})
  endif()
  add_custom_command(OUTPUT ${generated}/${file}.gz
    COMMAND gzip -9nc ${source} > ${generated}/${file}.gz
    DEPENDS ${source}
    COMMENT "Compressing ${file}")
  list(APPEND built_files ${generated}/${file}.gz)
endforeach()
add_custom_target(quorvel_install_files ALL DEPENDS ${built_files})

install(TARGETS quorvel quorvel-chime RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES packaging/quorvel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${generated}/man/quorvel.1.gz ${generated}/man/quorvel-chime.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${generated}/doc/copyright ${generated}/doc/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME README)

# What is installed is built as Debian builds its programs: checked buffer functions, and
# relocations read-only before the program starts.
if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  foreach(target quorvel_resources quorvel_platform quorvel_x11 quorvel_program quorvel
      quorvel-chime)
    target_compile_definitions(${target} PRIVATE _FORTIFY_SOURCE=2)
  endforeach()
  foreach(target quorvel quorvel-chime)
    target_link_options(${target} PRIVATE -Wl,-z,relro,-z,now)
  endforeach()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VENDOR "The Quorvel developers")
set(CPACK_PACKAGE_CONTACT ${QUORVEL_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop clock printed on the wallpaper, with alarms and chimes")
set(CPACK_PACKAGE_DESCRIPTION
  "Quorvel paints the date, the time and the weekday onto the desktop\n"
  "wallpaper as if printed on it, in a TrueType font and colour of your\n"
  "choice, at one of six places. It keeps up to 30 alarms with snooze,\n"
  "reminder texts and wave sounds, and strikes quarter-hour chimes\n"
  "(Westminster, St. Michael or Whittington) that it writes as Standard\n"
  "MIDI Files and plays through a software synthesizer.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QUORVEL_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The clock refuses to start without a TrueType font; chimes want a General MIDI SoundFont.
# The sound libraries are opened at the first sound, not linked, so shlibdeps cannot see them:
# cmake/sound_libraries.cmake gives their dependencies as their shlibs files do.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation | fonts-dejavu-core")
if(QUORVEL_SOUND_DEPENDS)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ${QUORVEL_SOUND_DEPENDS}")
endif()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "timgm6mb-soundfont | fluid-soundfont-gm")
include(CPack)
