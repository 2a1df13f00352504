# SPDX-License-Identifier: MIT
# The Debian packages and tarballs as a distribution would make and use them: a Release
# build for /usr, `cpack` (DEB and TGZ), the packages' contents and dependencies, lintian
# with no error, then both packages unpacked into a scratch root where the tools run on
# the examples and a consumer builds against the development package.
#
# cmake -DSOURCE_DIR=<source tree> -DWORK=<scratch dir> [-DSHARED=ON] -P package_test.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/script_steps.cmake)

if(NOT SHARED)
  set(SHARED OFF)
endif()
file(REMOVE_RECURSE ${WORK})
set(build ${WORK}/build)
run("configuring" ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build} -G Ninja -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX=/usr -DTEXTREC_BUILD_TESTS=OFF -DTEXTREC_SHARED=${SHARED})
run("building" ${CMAKE_COMMAND} --build ${build} --parallel 6)
# The generators are DEB and TGZ (CPACK_GENERATOR).
run("cpack" ${CMAKE_COMMAND} -E chdir ${build} cpack -B ${WORK}/packages)
file(STRINGS ${build}/CMakeCache.txt version REGEX "^CMAKE_PROJECT_VERSION:")
string(REGEX REPLACE ".*=" "" version "${version}")
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE architecture OUTPUT_STRIP_TRAILING_WHITESPACE)
set(tools_deb ${WORK}/packages/textrec-tools_${version}_${architecture}.deb)
set(development_deb ${WORK}/packages/libtextrec-dev_${version}_${architecture}.deb)

# expect_contents(PACKAGE-FILE LISTING WANT... [NOT UNWANTED...]): every WANT pattern
# matches a path of the listing, no UNWANTED pattern does.
function(expect_contents package listing)
  # A link's line ends in the path, without " -> TARGET".
  string(REGEX REPLACE " -> [^\n]*" "" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(unwanted FALSE)
  foreach(pattern IN LISTS ARGN)
    if(pattern STREQUAL "NOT")
      set(unwanted TRUE)
      continue()
    endif()
    set(found "")
    foreach(line IN LISTS lines)
      if(line MATCHES "${pattern}")
        set(found "${line}")
        break()
      endif()
    endforeach()
    if(NOT unwanted AND NOT found)
      message(FATAL_ERROR "${package} lacks ${pattern}:\n${listing}")
    elseif(unwanted AND found)
      message(FATAL_ERROR "${package} holds ${found}")
    endif()
  endforeach()
endfunction()

set(tools_files "usr/bin/knotcurve$" "usr/bin/polydisperse$" "usr/bin/plot-curve$" "usr/bin/textrec-batch$"
  "usr/share/man/man1/textrec-batch.1.gz$"
  "usr/share/man/man1/knotcurve.1.gz$" "usr/share/man/man1/polydisperse.1.gz$"
  "usr/share/man/man1/plot-curve.1.gz$" "usr/share/bash-completion/completions/knotcurve$"
  "usr/share/bash-completion/completions/polydisperse$" "usr/share/bash-completion/completions/plot-curve$"
  "usr/share/doc/textrec-tools/copyright$" "usr/share/doc/textrec-tools/changelog.gz$")
set(development_files "usr/include/textrec/textrec.h$" "usr/include/textrec/export.h$" "usr/include/textrec/curve.h$"
  "usr/lib/[^/]+/cmake/textrec/textrecConfig.cmake$" "usr/lib/[^/]+/cmake/textrec/textrecTargets.cmake$"
  "usr/lib/[^/]+/pkgconfig/textrec.pc$" "usr/share/man/man5/textrec.5.gz$"
  "usr/share/doc/libtextrec-dev/copyright$")
if(SHARED)
  list(APPEND tools_files "usr/lib/[^/]+/libtextrec.so.[0-9]+$" "usr/lib/[^/]+/libtextrec-curve.so.[0-9]+$")
  list(APPEND development_files "usr/lib/[^/]+/libtextrec.so$" "usr/lib/[^/]+/libtextrec-curve.so$")
else()
  list(APPEND development_files "usr/lib/[^/]+/libtextrec.a$" "usr/lib/[^/]+/libtextrec-curve.a$")
endif()

run("dpkg-deb -c" dpkg-deb -c ${tools_deb})
expect_contents(${tools_deb} "${output}" ${tools_files} NOT "usr/include" "\\.a$" "cmake/textrec")
run("dpkg-deb -c" dpkg-deb -c ${development_deb})
expect_contents(${development_deb} "${output}" ${development_files} NOT "usr/bin/")
# The dependencies computed from the binaries.
run("dpkg-deb -f" dpkg-deb -f ${tools_deb} Depends)
if(NOT output MATCHES "libc6 \\(>= ")
  message(FATAL_ERROR "textrec-tools depends on '${output}', not on the C library")
endif()
foreach(component runtime development)
  set(tarball ${WORK}/packages/textrec-${version}-Linux-${component}.tar.gz)
  run("listing ${tarball}" ${CMAKE_COMMAND} -E tar tzf ${tarball})
  if(component STREQUAL "runtime")
    expect_contents(${tarball} "${output}" "/bin/knotcurve$" NOT "/include/")
  else()
    expect_contents(${tarball} "${output}" "/include/textrec/textrec.h$" NOT "/bin/")
  endif()
endforeach()

find_program(LINTIAN lintian)
if(NOT LINTIAN)
  message(STATUS "SKIPPED lintian: it is not installed (Debian: apt-get install lintian)")
else()
  run("lintian" ${LINTIAN} --fail-on error ${tools_deb} ${development_deb})
  message(STATUS "lintian: no error\n${output}")
endif()

# Unpacked, not installed: the tools and a consumer from the scratch root.
set(root ${WORK}/root)
run("unpacking" dpkg-deb -x ${tools_deb} ${root})
run("unpacking" dpkg-deb -x ${development_deb} ${root})
file(GLOB pkgconfig_dir LIST_DIRECTORIES true ${root}/usr/lib/pkgconfig ${root}/usr/lib/*/pkgconfig)
get_filename_component(libdir "${pkgconfig_dir}" DIRECTORY)
set(ENV{LD_LIBRARY_PATH} ${libdir})
foreach(tool knotcurve polydisperse)
  expect_example_outputs(${root}/usr/bin ${tool} ${WORK}/run-${tool} "${tool} from the package")
endforeach()
run("plot-curve --help" ${root}/usr/bin/plot-curve --help)
run("sourcing the completion" bash -c
    "source ${root}/usr/share/bash-completion/completions/knotcurve && complete -p knotcurve polydisperse plot-curve")

run("configuring the consumer" ${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/consumer -B ${WORK}/consumer -G Ninja
    -DCMAKE_PREFIX_PATH=${root}/usr)
run("building the consumer" ${CMAKE_COMMAND} --build ${WORK}/consumer)
file(MAKE_DIRECTORY ${WORK}/consume)
execute_process(COMMAND ${WORK}/consumer/consumer WORKING_DIRECTORY ${WORK}/consume
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out STREQUAL "round trip ok\n")
  message(FATAL_ERROR "the consumer of the development package (${status}): ${out}${err}")
endif()
message(STATUS "packages: ${tools_deb} ${development_deb}")
