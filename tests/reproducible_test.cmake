# SPDX-License-Identifier: MIT
# Two builds of one configuration from copies of the source tree in different
# directories, each built in a directory of its own, at different times, must install
# identical files: no directory of the machine reaches a binary or its debug
# information. With PACKAGES=ON the builds are those of the package preset and what must
# be identical are the Debian packages themselves, made without SOURCE_DATE_EPOCH in the
# environment (the build dates them by NEWS.md).
#
# cmake -DSOURCE_DIR=<source tree> -DWORK=<scratch dir> [-DBUILD_TYPE=RelWithDebInfo]
#       [-DCXX=<compiler>] [-DPACKAGES=ON] -P reproducible_test.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/script_steps.cmake)

if(NOT BUILD_TYPE)
  set(BUILD_TYPE RelWithDebInfo)
endif()
set(compiler)
if(CXX)
  set(compiler -DCMAKE_CXX_COMPILER=${CXX})
endif()
file(REMOVE_RECURSE ${WORK})
foreach(place first/source second/somewhere/else)
  set(source ${WORK}/${place})
  file(MAKE_DIRECTORY ${source})
  file(GLOB top LIST_DIRECTORIES true ${SOURCE_DIR}/*)
  list(FILTER top EXCLUDE REGEX "/build$")
  file(COPY ${top} DESTINATION ${source})
  string(REPLACE "/" "-" name ${place})
  set(build ${WORK}/build-of-${name})
  if(PACKAGES)
    run("configuring in ${build}" ${CMAKE_COMMAND} -E chdir ${source}
        ${CMAKE_COMMAND} --preset package -B ${build} ${compiler})
  else()
    run("configuring in ${build}" ${CMAKE_COMMAND} -S ${source} -B ${build} -G Ninja
        -DCMAKE_BUILD_TYPE=${BUILD_TYPE} ${compiler} -DTEXTREC_BUILD_TESTS=OFF)
  endif()
  run("building in ${build}" ${CMAKE_COMMAND} --build ${build} --parallel 4)
  if(PACKAGES)
    run("cpack in ${build}" ${CMAKE_COMMAND} -E chdir ${build}
        ${CMAKE_COMMAND} -E env --unset=SOURCE_DATE_EPOCH cpack -G DEB -B ${WORK}/installed-${name})
    file(REMOVE_RECURSE ${WORK}/installed-${name}/_CPack_Packages)
  else()
    run("installing ${build}" ${CMAKE_COMMAND} --install ${build} --prefix ${WORK}/installed-${name})
  endif()
endforeach()

file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${WORK}/installed-first-source
     ${WORK}/installed-first-source/*)
file(GLOB_RECURSE other LIST_DIRECTORIES false RELATIVE ${WORK}/installed-second-somewhere-else
     ${WORK}/installed-second-somewhere-else/*)
if(NOT installed STREQUAL other)
  message(FATAL_ERROR "the builds installed different files:\n${installed}\n${other}")
endif()
set(differ)
foreach(path IN LISTS installed)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/installed-first-source/${path}
                  ${WORK}/installed-second-somewhere-else/${path} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    list(APPEND differ ${path})
  endif()
endforeach()
if(differ)
  list(JOIN differ "\n  " listing)
  message(FATAL_ERROR "two builds in different directories made different files:\n  ${listing}")
endif()
list(LENGTH installed count)
if(PACKAGES)
  list(JOIN installed " " listing)
  message(STATUS "${count} identical Debian packages from two builds: ${listing}")
else()
  message(STATUS "${count} files installed identically by two ${BUILD_TYPE} builds")
endif()
