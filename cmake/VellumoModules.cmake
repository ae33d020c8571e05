# Helpers that keep each module's CMakeLists.txt to one or two lines.

# vellumo_module(<name> [DEPS targets...])
# A static library vellumo_<name> from every .cpp in the module's folder (not its
# subfolders: platform/sim is a module of its own); a module of headers only is an
# interface library. Headers are included as "json/value.hpp" from src/. DEPS names
# the modules this one uses (docs/architecture.md lists which it may use).
function(vellumo_module name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  string(REPLACE "/" "_" target ${name})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(vellumo_${target} STATIC ${sources})
    set(scope PUBLIC)
  else()
    add_library(vellumo_${target} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(vellumo_${target} ${scope} ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(vellumo_${target} ${scope} ${ARG_DEPS} Threads::Threads)
  # The modules named in DEPS, for the table the include check reads.
  set(used "")
  foreach(dep IN LISTS ARG_DEPS)
    if(dep MATCHES "^vellumo_(.+)$")
      list(APPEND used ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY VELLUMO_USES_${target} "${used}")
endfunction()

# vellumo_write_module_table(<file>)
# One line per module, in the order of VELLUMO_MODULES: the module, a colon, the
# modules its DEPS name ("store: state json text platform"). The line "main:" lists
# what src/main.cpp may include. tests/architecture/check_includes.cmake reads it.
function(vellumo_write_module_table file)
  set(targets "")
  foreach(module IN LISTS VELLUMO_MODULES)
    string(REPLACE "/" "_" target ${module})
    list(APPEND targets ${target})
  endforeach()
  set(text "")
  foreach(module IN LISTS VELLUMO_MODULES)
    string(REPLACE "/" "_" target ${module})
    if(NOT TARGET vellumo_${target})
      continue()
    endif()
    get_property(used GLOBAL PROPERTY VELLUMO_USES_${target})
    set(names "")
    foreach(dep IN LISTS used)
      list(FIND targets ${dep} at)
      if(at LESS 0)
        message(FATAL_ERROR "module ${module} uses vellumo_${dep}, which is not in VELLUMO_MODULES")
      endif()
      list(GET VELLUMO_MODULES ${at} name)
      string(APPEND names " ${name}")
    endforeach()
    string(APPEND text "${module}:${names}\n")
  endforeach()
  string(APPEND text "main: app context platform platform/x11 shell/gtk\n")
  file(CONFIGURE OUTPUT ${file} CONTENT "${text}")
endfunction()

# vellumo_test_suite(<name> LIBS targets...)
# One test executable <name>_tests from tests/<name>/*_test.cpp; each GoogleTest
# case becomes a CTest test, so ctest's closing line counts them all.
# Listing a sanitizer build's cases can take longer than the default 5 s on a busy
# machine; a listing cut short fails the whole suite.
function(vellumo_test_suite name)
  cmake_parse_arguments(ARG "" "" "LIBS;SOURCES" ${ARGN})
  string(REPLACE "/" "_" target ${name})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  add_executable(${target}_tests ${sources} ${ARG_SOURCES})
  target_link_libraries(${target}_tests PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${target}_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  gtest_discover_tests(${target}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    TEST_PREFIX "${target}."
    PROPERTIES ENVIRONMENT "VELLUMO_SOURCE_DIR=${CMAKE_SOURCE_DIR};VELLUMO_BINARY_DIR=${CMAKE_BINARY_DIR}")
endfunction()
