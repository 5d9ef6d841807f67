# Builds the Debian package of a build into a scratch folder and runs lintian on it, failing on
# any error or warning. Without lintian it prints "lintian is not installed" (the test's skip).
#   cmake -DBUILD_DIR=<build> -DOUTPUT=<scratch> -P PackageCheck.cmake
find_program(LINTIAN lintian)
if(NOT LINTIAN)
  message("lintian is not installed: the package's lintian check is skipped.")
  return()
endif()

file(REMOVE_RECURSE "${OUTPUT}")
execute_process(COMMAND "${CMAKE_CPACK_COMMAND}" -G DEB --config "${BUILD_DIR}/CPackConfig.cmake" -B "${OUTPUT}"
  RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(GLOB package "${OUTPUT}/*.deb")
if(failed OR NOT package)
  message(FATAL_ERROR "cpack made no package: ${out}")
endif()

execute_process(COMMAND "${LINTIAN}" --fail-on error,warning --tag-display-limit 0 "${package}"
  RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(failed)
  message(FATAL_ERROR "lintian finds faults in ${package}:\n${out}")
endif()
message("${out}")
file(REMOVE_RECURSE "${OUTPUT}")
