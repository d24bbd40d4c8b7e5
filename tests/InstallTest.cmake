# Installs the build into PREFIX and checks what lands there. Run by CTest after a full build.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()

set(program ${PREFIX}/bin/plimtor-tester)
set(entry ${PREFIX}/share/applications/org.plimtor.Tester.desktop)
set(metainfo ${PREFIX}/share/metainfo/org.plimtor.Tester.metainfo.xml)
set(svg ${PREFIX}/share/icons/hicolor/scalable/apps/plimtor-tester.svg)
set(png ${PREFIX}/share/icons/hicolor/256x256/apps/plimtor-tester.png)
foreach(file ${program} ${entry} ${metainfo} ${svg} ${png})
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

# A PNG's header holds its width and height, four bytes each, from byte 16.
file(READ ${png} size HEX OFFSET 16 LIMIT 8)
if(NOT size STREQUAL "0000010000000100")
  message(FATAL_ERROR "the PNG icon is not 256 x 256 pixels: ${size}")
endif()

execute_process(COMMAND ${program} --version RESULT_VARIABLE status OUTPUT_VARIABLE version)
if(NOT status EQUAL 0 OR NOT version MATCHES "^plimtor-tester [0-9]")
  message(FATAL_ERROR "the installed program does not run: ${status} ${version}")
endif()

find_program(desktop_file_validate desktop-file-validate)
if(desktop_file_validate)
  execute_process(COMMAND ${desktop_file_validate} ${entry}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0 OR NOT output STREQUAL "")
    message(FATAL_ERROR "desktop-file-validate: ${output}")
  endif()
else()
  message(STATUS "desktop-file-validate is not installed: the desktop entry is not validated")
endif()

find_program(appstreamcli appstreamcli)
if(appstreamcli)
  execute_process(COMMAND ${appstreamcli} validate --no-net ${metainfo}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "appstreamcli validate: ${output}")
  endif()
else()
  message(STATUS "appstreamcli is not installed: the AppStream file is not validated")
endif()
message(STATUS "installed and validated in ${PREFIX}")
