# Installs the build into a scratch prefix and checks what a launcher relies on: the program,
# a valid desktop entry, valid AppStream metadata and the icon at every size, drawn whole; and
# what a package ships beside them: the manual page, the copyright and the changelog.
#   cmake -DBUILD_DIR=<build> -DSOURCE_DIR=<source> -DVERSION=<version> -DPREFIX=<scratch>
#         -P InstallCheck.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE failed OUTPUT_QUIET)
if(failed)
  message(FATAL_ERROR "cmake --install failed")
endif()

set(id org.evrinoffice.pellam)
set(doc share/doc/evrinpellam)
foreach(file bin/evrinpellam share/applications/${id}.desktop share/metainfo/${id}.metainfo.xml
             share/icons/hicolor/scalable/apps/${id}.svg share/icons/hicolor/48x48/apps/${id}.png
             share/icons/hicolor/128x128/apps/${id}.png share/icons/hicolor/256x256/apps/${id}.png
             share/icons/hicolor/symbolic/apps/${id}-symbolic.svg share/man/man1/evrinpellam.1.gz
             ${doc}/copyright ${doc}/changelog.gz)
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

execute_process(COMMAND desktop-file-validate "${PREFIX}/share/applications/${id}.desktop"
  RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(failed OR out MATCHES "error")
  message(FATAL_ERROR "desktop-file-validate: ${out}")
endif()
execute_process(COMMAND appstreamcli validate --no-net "${PREFIX}/share/metainfo/${id}.metainfo.xml"
  RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(failed)
  message(FATAL_ERROR "appstreamcli validate: ${out}")
endif()

# The fixed-size icons are really that size (a PNG's width and height follow its signature).
foreach(size 48 128 256)
  file(READ "${PREFIX}/share/icons/hicolor/${size}x${size}/apps/${id}.png" header LIMIT 24 HEX)
  string(SUBSTRING "${header}" 32 8 width_hex)
  string(SUBSTRING "${header}" 40 8 height_hex)
  math(EXPR width "0x${width_hex}")
  math(EXPR height "0x${height_hex}")
  if(NOT width EQUAL size OR NOT height EQUAL size)
    message(FATAL_ERROR "the ${size} px icon is ${width} x ${height}")
  endif()
endforeach()

# Every pixel inside the red tile is opaque: a renderer that skips an element (librsvg 2.54
# skips any with an feDropShadow filter) leaves the checklist on nothing. The tile is the
# mark's 56-unit square at 4,3 with 14-unit corners, in its 64-unit view box. python3-gi is
# a Debian package, so its modules load only into Debian's own interpreter, not into one a
# version manager put first on the PATH.
find_program(SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
set(tile_check "${SYSTEM_PYTHON}" "${SOURCE_DIR}/cmake/check_icon_tile.py")
set(tile 64 4 3 56 56 14)
# The checker itself sees a hole: the 48 px icon as Debian 12 drew the mark with drop shadows.
execute_process(COMMAND ${tile_check} "${SOURCE_DIR}/cmake/fixtures/icon-without-tile-48.png" ${tile}
  RESULT_VARIABLE failed OUTPUT_QUIET ERROR_VARIABLE out)
if(NOT failed EQUAL 1)
  message(FATAL_ERROR "the tile check passes an icon without its tile: ${out}")
endif()
foreach(size 48 128 256)
  execute_process(COMMAND ${tile_check} "${PREFIX}/share/icons/hicolor/${size}x${size}/apps/${id}.png" ${tile}
    RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(failed)
    message(FATAL_ERROR "the ${size} px icon is not drawn whole: ${out}")
  endif()
endforeach()

# The symbolic icon is one colour, so a theme can paint it in its own.
file(READ "${PREFIX}/share/icons/hicolor/symbolic/apps/${id}-symbolic.svg" symbolic)
string(REGEX MATCHALL "#[0-9a-fA-F]+" colours "${symbolic}")
list(REMOVE_DUPLICATES colours)
list(LENGTH colours count)
if(NOT count EQUAL 1 OR symbolic MATCHES "stroke=|<image|url\\(")
  message(FATAL_ERROR "the symbolic icon is not drawn in one colour of plain fills: ${colours}")
endif()

# The desktop entry starts the installed program by name, handing it an evrinpellam: link when
# one was opened, shows the installed icon, and a shell matches the window to it: the window's
# application id and class are the desktop id.
file(READ "${PREFIX}/share/applications/${id}.desktop" entry)
if(NOT entry MATCHES "\nExec=evrinpellam %u\n" OR NOT entry MATCHES "\nIcon=${id}\n")
  message(FATAL_ERROR "the desktop entry does not name the program and its icon")
endif()
# The entry handles the application's own links, so the desktop opens them in the program.
if(NOT entry MATCHES "\nMimeType=([^\n]*;)?x-scheme-handler/evrinpellam;")
  message(FATAL_ERROR "the desktop entry does not handle evrinpellam: links")
endif()
if(NOT entry MATCHES "\nStartupWMClass=${id}\n")
  message(FATAL_ERROR "the desktop entry's StartupWMClass is not the application id ${id}")
endif()

# The changelog's newest entry is this version, and the manual page is a page of section 1.
execute_process(COMMAND gzip -dc "${PREFIX}/${doc}/changelog.gz" OUTPUT_VARIABLE changelog RESULT_VARIABLE failed)
string(REPLACE "." "\\." version_pattern "${VERSION}")
if(failed OR NOT changelog MATCHES "^evrinpellam \\(${version_pattern}\\) ")
  message(FATAL_ERROR "the changelog's newest entry is not version ${VERSION}")
endif()
execute_process(COMMAND gzip -dc "${PREFIX}/share/man/man1/evrinpellam.1.gz" OUTPUT_VARIABLE page RESULT_VARIABLE failed)
if(failed OR NOT page MATCHES "(^|\n)\\.TH EVRINPELLAM 1 ")
  message(FATAL_ERROR "the manual page is not a page of section 1")
endif()
file(REMOVE_RECURSE "${PREFIX}")
