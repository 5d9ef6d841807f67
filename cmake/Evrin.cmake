# Shared build conventions: every C++ folder keeps src/ and tests/ side by side.
# Headers are included from the repository root ("components/signin/src/settings.h"),
# so two folders can never shadow each other's file names.

# evrin_library(NAME <target> DIR <folder> [EXCLUDE <regex>] [LINKS <targets...>])
# Builds every .cpp under <folder>/src (recursively) into one static library.
function(evrin_library)
  cmake_parse_arguments(A "" "NAME;DIR;EXCLUDE" "LINKS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${A_DIR}/src/*.cpp)
  if(A_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${A_EXCLUDE}")
  endif()
  if(NOT sources)
    # A folder whose sources are still to come builds as an empty library.
    set(sources ${CMAKE_CURRENT_BINARY_DIR}/${A_NAME}_empty.cpp)
    file(WRITE ${sources} "")
  endif()
  add_library(${A_NAME} STATIC ${sources})
  target_include_directories(${A_NAME} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${A_NAME} PUBLIC ${A_LINKS})
endfunction()

# evrin_tests(DIR <folder> LINKS <targets...>)
# One GoogleTest executable per <folder>/tests/*_test.cpp; helpers shared by tests live in
# <folder>/tests/support/ and are compiled into each of them.
function(evrin_tests)
  cmake_parse_arguments(A "" "DIR" "LINKS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${A_DIR}/tests/*_test.cpp)
  file(GLOB support CONFIGURE_DEPENDS ${A_DIR}/tests/support/*.cpp)
  foreach(test ${tests})
    get_filename_component(stem ${test} NAME_WE)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${A_DIR})
    string(REPLACE "/" "_" prefix ${rel})
    set(target ${prefix}_${stem})
    add_executable(${target} ${test} ${support})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PRIVATE ${A_LINKS} GTest::gtest GTest::gtest_main Threads::Threads)
    target_compile_definitions(${target} PRIVATE
      EVRIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}" EVRIN_BINARY_DIR="${PROJECT_BINARY_DIR}")
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endforeach()
endfunction()
