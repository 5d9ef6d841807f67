# Installation: the program, its desktop entry, the icon in the hicolor theme and the AppStream
# metadata, so an application launcher finds it, with its manual page and Debian's copyright
# and changelog; and a Debian package through CPack.
#
#   cmake --install build --prefix ~/.local       (or /usr/local with sudo)
#   cd build && cpack -G DEB
include(GNUInstallDirs)

# Packaging installs what the build made; it must not rebuild the whole tree (tests and the
# suite server included) on one core first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

set(EVRIN_APP_ID org.evrinoffice.pellam)
set(EVRIN_DATA_DIR ${PROJECT_SOURCE_DIR}/app/host/data)
# The page's mark is the application's icon.
set(EVRIN_MARK ${PROJECT_SOURCE_DIR}/app/page/mark.svg)
set(EVRIN_PACKAGE_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/evrinpellam)

install(TARGETS evrinpellam RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${EVRIN_DATA_DIR}/${EVRIN_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${EVRIN_DATA_DIR}/${EVRIN_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${EVRIN_MARK} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${EVRIN_APP_ID}.svg)
install(FILES ${EVRIN_DATA_DIR}/${EVRIN_APP_ID}-symbolic.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/symbolic/apps)
install(FILES ${EVRIN_DATA_DIR}/copyright DESTINATION ${EVRIN_PACKAGE_DOC_DIR})

# Files the build makes for installing: the icon at fixed sizes, for launchers and themes
# that do not scale SVG icons, and the manual page and changelog compressed as Debian wants
# them (gzip -9n: no name or time inside, so the same source gives the same bytes).
find_program(EVRIN_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(EVRIN_GZIP gzip REQUIRED)
set(evrin_made_files)
foreach(size 48 128 256)
  set(png ${PROJECT_BINARY_DIR}/icons/${size}/${EVRIN_APP_ID}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/icons/${size}
    COMMAND ${EVRIN_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${EVRIN_MARK}
    DEPENDS ${EVRIN_MARK}
    COMMENT "Drawing the ${size} px icon"
    VERBATIM)
  list(APPEND evrin_made_files ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
foreach(doc evrinpellam.1 changelog)
  set(gz ${PROJECT_BINARY_DIR}/doc/${doc}.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E copy ${EVRIN_DATA_DIR}/${doc} ${PROJECT_BINARY_DIR}/doc/${doc}
    COMMAND ${EVRIN_GZIP} -9nf ${PROJECT_BINARY_DIR}/doc/${doc}
    DEPENDS ${EVRIN_DATA_DIR}/${doc}
    COMMENT "Compressing ${doc}"
    VERBATIM)
  list(APPEND evrin_made_files ${gz})
endforeach()
install(FILES ${PROJECT_BINARY_DIR}/doc/evrinpellam.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_BINARY_DIR}/doc/changelog.gz DESTINATION ${EVRIN_PACKAGE_DOC_DIR})
add_custom_target(evrin_icons ALL DEPENDS ${evrin_made_files})
# `./run` builds only the targets it names; installing after it must find every file.
add_dependencies(evrinpellam evrin_icons)

set(CPACK_PACKAGE_NAME evrinpellam)
set(CPACK_PACKAGE_VENDOR "EvrinOffice")
set(CPACK_PACKAGE_CONTACT "EvrinOffice <support@office.evrin.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop client of the EvrinOffice work tracker")
# The extended description, under the summary CPack puts first: a lone "." between paragraphs.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "EvrinPellam shows the EvrinOffice boards you belong to in a window of its own:
the tasks, subtasks and notes on each board, what needs attention, who on the
team did what, and weekly progress reports.
.
Tasks and notes can be added, edited, moved and archived, and a board can be
exported as a CSV file. The last good copy of your data is kept on disk, so the
window shows something at once, even when the server cannot be reached.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://office.evrin.example/")
# Folders 0755 whatever the umask of the one packaging, and control files with Debian's modes.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries the program links come from dpkg-shlibdeps; the rest are loaded at run time:
# the SVG loader draws the window icon, the trust store checks servers, xdg-open starts the
# browser for sign-in, and the portal shows the native save dialog where one runs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "librsvg2-common, ca-certificates, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-desktop-portal-gtk | xdg-desktop-portal")
include(CPack)

add_test(NAME install_into_prefix
  COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
          -DVERSION=${PROJECT_VERSION} -DPREFIX=${PROJECT_BINARY_DIR}/install-check
          -P ${PROJECT_SOURCE_DIR}/cmake/InstallCheck.cmake)
# Builds the Debian package and holds it to lintian's errors and warnings; lintian is a tool
# for packagers, so without it the test says so and is skipped.
add_test(NAME install_package_lintian
  COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR}
          -DOUTPUT=${PROJECT_BINARY_DIR}/package-check -P ${PROJECT_SOURCE_DIR}/cmake/PackageCheck.cmake)
set_tests_properties(install_package_lintian PROPERTIES
  SKIP_REGULAR_EXPRESSION "lintian is not installed" TIMEOUT 600)
