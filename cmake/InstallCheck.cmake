# Installs the build into a scratch prefix and checks what a launcher relies on: the program,
# a valid desktop entry, valid AppStream metadata and the icon at every size.
#   cmake -DBUILD_DIR=<build> -DPREFIX=<scratch> -P InstallCheck.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE failed OUTPUT_QUIET)
if(failed)
  message(FATAL_ERROR "cmake --install failed")
endif()

set(id org.evrinoffice.pellam)
foreach(file bin/evrinpellam share/applications/${id}.desktop share/metainfo/${id}.metainfo.xml
             share/icons/hicolor/scalable/apps/${id}.svg share/icons/hicolor/48x48/apps/${id}.png
             share/icons/hicolor/128x128/apps/${id}.png share/icons/hicolor/256x256/apps/${id}.png)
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

# The desktop entry starts the installed program by name and shows the installed icon.
file(READ "${PREFIX}/share/applications/${id}.desktop" entry)
if(NOT entry MATCHES "\nExec=evrinpellam\n" OR NOT entry MATCHES "\nIcon=${id}\n")
  message(FATAL_ERROR "the desktop entry does not name the program and its icon")
endif()
file(REMOVE_RECURSE "${PREFIX}")
