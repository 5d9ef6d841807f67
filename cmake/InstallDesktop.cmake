# Installation: the program, its desktop entry, the icon in the hicolor theme and the AppStream
# metadata, so an application launcher finds it; and a Debian package through CPack.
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

install(TARGETS evrinpellam RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${EVRIN_DATA_DIR}/${EVRIN_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${EVRIN_DATA_DIR}/${EVRIN_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${EVRIN_MARK} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${EVRIN_APP_ID}.svg)

# Fixed sizes for launchers and themes that do not scale SVG icons.
find_program(EVRIN_RSVG_CONVERT rsvg-convert REQUIRED)
set(evrin_icon_pngs)
foreach(size 48 128 256)
  set(png ${PROJECT_BINARY_DIR}/icons/${size}/${EVRIN_APP_ID}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/icons/${size}
    COMMAND ${EVRIN_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${EVRIN_MARK}
    DEPENDS ${EVRIN_MARK}
    COMMENT "Drawing the ${size} px icon"
    VERBATIM)
  list(APPEND evrin_icon_pngs ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(evrin_icons ALL DEPENDS ${evrin_icon_pngs})

set(CPACK_PACKAGE_NAME evrinpellam)
set(CPACK_PACKAGE_VENDOR "EvrinOffice")
set(CPACK_PACKAGE_CONTACT "EvrinOffice <support@office.evrin.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop client of the EvrinOffice work tracker")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://office.evrin.example/")
# The libraries the program links come from dpkg-shlibdeps; the rest are loaded at run time:
# the SVG loader draws the window icon, the trust store checks servers, xdg-open starts the
# browser for sign-in, and the portal shows the native save dialog where one runs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "librsvg2-common, ca-certificates, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-desktop-portal-gtk | xdg-desktop-portal")
include(CPack)

add_test(NAME install_into_prefix
  COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR}
          -DPREFIX=${PROJECT_BINARY_DIR}/install-check -P ${PROJECT_SOURCE_DIR}/cmake/InstallCheck.cmake)
