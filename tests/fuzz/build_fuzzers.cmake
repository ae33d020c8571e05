# Configures (first time) and builds the fuzzing tree TREE of the sources in SOURCE_DIR
# with clang (CXX, CC), building only TARGETS and what they link, and makes the work
# and crash folders their runs use. Run by the fuzz.build test.
foreach(var SOURCE_DIR TREE CXX CC TARGETS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "build_fuzzers.cmake: ${var} is not set")
  endif()
endforeach()

if(NOT EXISTS ${TREE}/build.ninja)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${TREE} -G Ninja
            -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_C_COMPILER=${CC}
            -DVELLUMO_FUZZ=ON -DVELLUMO_WEB=OFF -DVELLUMO_BENCH=OFF -DVELLUMO_WERROR=OFF -DVELLUMO_SANITIZE=OFF
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    file(REMOVE ${TREE}/CMakeCache.txt)
    message(FATAL_ERROR "configuring the fuzzing tree failed")
  endif()
endif()

# Four jobs: the machine runs the other suites at the same time.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${TREE} -j4 --target ${TARGETS} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "building the fuzz targets failed")
endif()

foreach(target IN LISTS TARGETS)
  file(MAKE_DIRECTORY ${TREE}/work/${target} ${TREE}/crashes)
endforeach()
