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
endfunction()

# vellumo_test_suite(<name> LIBS targets...)
# One test executable <name>_tests from tests/<name>/*_test.cpp; each GoogleTest
# case becomes a CTest test, so ctest's closing line counts them all.
function(vellumo_test_suite name)
  cmake_parse_arguments(ARG "" "" "LIBS;SOURCES" ${ARGN})
  string(REPLACE "/" "_" target ${name})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  add_executable(${target}_tests ${sources} ${ARG_SOURCES})
  target_link_libraries(${target}_tests PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${target}_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  gtest_discover_tests(${target}_tests DISCOVERY_MODE PRE_TEST
    TEST_PREFIX "${target}."
    PROPERTIES ENVIRONMENT "VELLUMO_SOURCE_DIR=${CMAKE_SOURCE_DIR};VELLUMO_BINARY_DIR=${CMAKE_BINARY_DIR}")
endfunction()
