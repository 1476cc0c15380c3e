# Helpers that keep each folder's CMakeLists short: a folder's sources are globbed, so
# adding a unit is adding its file pair.

# vnt_core_library(<name> [DEPS <target>...])
# For Qt-free code only (checked by vnt_check_core_without_qt); Qt targets use add_library.
# Static library of every .cpp in the current folder except main.cpp. A folder with no
# sources yet still yields an INTERFACE target so that dependents link.
function(vnt_core_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  foreach(pattern IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  set_property(GLOBAL APPEND PROPERTY VNT_CORE_TARGETS ${name})
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
  set_property(GLOBAL APPEND PROPERTY VNT_CORE_TARGETS ${name})
endfunction()


# vnt_test_suite(test_<folder> [LIBS <target>...] [LABELS <label>...] [ENV <VAR=value>...])
# One GoogleTest executable from every .cpp in tests/<folder>, registered with CTest.
function(vnt_test_suite name)
  cmake_parse_arguments(ARG "DISPLAY_LOCK" "TIMEOUT" "LIBS;LABELS;ENV" ${ARGN})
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
  # Suites on the X display share its focus and keyboard, and every program start sends its
  # trace lines to a debug viewer on the display: one such suite at a time, even under -j.
  if("x11" IN_LIST ARG_LABELS OR "e2e" IN_LIST ARG_LABELS OR "gui" IN_LIST ARG_LABELS OR
     ARG_DISPLAY_LOCK)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK x_display)
  endif()
endfunction()

# vnt_check_core_without_qt()
# Stops the configuration when a core library (made by vnt_core_library) links Qt, directly
# or through another library it links: the core has to build and run without it.
function(vnt_check_core_without_qt)
  get_property(core GLOBAL PROPERTY VNT_CORE_TARGETS)
  foreach(target IN LISTS core)
    set(pending ${target})
    set(seen)
    while(pending)
      list(POP_FRONT pending current)
      if(current IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${current})
      if(current MATCHES "^Qt[0-9]*::|Qt[0-9]+(Core|Gui|Widgets)")
        message(FATAL_ERROR "core library ${target} links Qt (${current})")
      endif()
      if(TARGET ${current})
        get_target_property(type ${current} TYPE)
        get_target_property(links ${current} INTERFACE_LINK_LIBRARIES)
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
          get_target_property(direct ${current} LINK_LIBRARIES)
          if(direct)
            list(APPEND links ${direct})
          endif()
        endif()
        foreach(link IN LISTS links)
          if(link AND NOT link MATCHES "NOTFOUND$")
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
            list(APPEND pending ${link})
          endif()
        endforeach()
      endif()
    endwhile()
  endforeach()
endfunction()
