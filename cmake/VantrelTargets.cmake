# Helpers that keep each folder's CMakeLists short: a folder's sources are globbed, so
# adding a unit is adding its file pair.

# vnt_core_library(<name> [DEPS <target>...])
# Static library of every .cpp in the current folder except main.cpp. A folder with no
# sources yet still yields an INTERFACE target so that dependents link.
function(vnt_core_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  foreach(pattern IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# vnt_test_suite(test_<folder> [LIBS <target>...] [LABELS <label>...] [ENV <VAR=value>...])
# One GoogleTest executable from every .cpp in tests/<folder>, registered with CTest.
function(vnt_test_suite name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "LIBS;LABELS;ENV" ${ARGN})
  string(REGEX REPLACE "^test_" "" folder ${name})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} vnt_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    VANTREL_PROGRAM_DIR="${VANTREL_PROGRAM_DIR}"
    VANTREL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VANTREL_FIXTURE_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "${ARG_ENV}")
endfunction()
