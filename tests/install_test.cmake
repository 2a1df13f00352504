# SPDX-License-Identifier: MIT
# The library and the tools as others use them, one step per MODE:
#   library   builds the library, static or shared (KIND), and the tools, and installs
#             them into WORK/KIND/prefix; the consumer steps need it
#   consumer  builds tests/consumer against that library (ROW: "installed" prefix,
#             "moved" prefix, "build-tree" package, "subdirectory" of the consumer) and
#             runs its two programs: one links textrec, one links a shared library of its
#             own that links textrec; with ROW "moved" also a program built from the
#             pkg-config file, and the installed knotcurve run from there
#   tools     installs the build tree BUILD_DIR, checks the layout and runs the installed
#             tools on the examples from a moved prefix
#
# cmake -DMODE=... -DSOURCE_DIR=... -DWORK=... -DLIBDIR=... -DGENERATOR=... -DCXX=... [-DKIND=static|shared]
#       [-DROW=...] [-DBUILD_DIR=...] [-DBUILD_TYPE=...] [-DCXX_FLAGS=...] [-DLINK_FLAGS=...]
#       -P install_test.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/script_steps.cmake)

set(compiler_options -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
  "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}"
  "-DCMAKE_SHARED_LINKER_FLAGS=${LINK_FLAGS}")
if(KIND STREQUAL "shared")
  set(shared ON)
else()
  set(shared OFF)
endif()
set(library_build ${WORK}/${KIND}/build)
set(library_prefix ${WORK}/${KIND}/prefix)

# check_round_trip(PROGRAM [ENVIRONMENT...]): PROGRAM, run in a directory of its own,
# reports the round trip and wrote the expected record; a program built against the
# shared library needs it (NEEDED), one built against the static library does not.
function(check_round_trip program)
  get_filename_component(name ${program} NAME)
  set(dir ${WORK}/${KIND}/${ROW}/run-${name})
  file(REMOVE_RECURSE ${dir})
  file(MAKE_DIRECTORY ${dir})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${ARGN} ${program} WORKING_DIRECTORY ${dir}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT out STREQUAL "round trip ok\n")
    message(FATAL_ERROR "${name} (${status}): ${out}${err}")
  endif()
  file(READ ${dir}/record.txt record)
  if(NOT record STREQUAL "   6.28399992     -0.500000000       1.00000000E+09\n")
    message(FATAL_ERROR "${name} wrote '${record}'")
  endif()
  if(name STREQUAL "consumer_of_shared_library")
    get_filename_component(program_dir ${program} DIRECTORY)
    set(program ${program_dir}/librecord_round_trip.so)
  endif()
  run("readelf" readelf -d ${program})
  string(FIND "${output}" "[libtextrec.so." needed)
  if(shared AND needed EQUAL -1)
    message(FATAL_ERROR "${program} does not load the shared libtextrec:\n${output}")
  elseif(NOT shared AND NOT needed EQUAL -1)
    message(FATAL_ERROR "${program} loads a shared libtextrec although built against the static one")
  endif()
endfunction()

if(MODE STREQUAL "library")
  file(REMOVE_RECURSE ${WORK}/${KIND})
  run("configuring the ${KIND} library" ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${library_build}
      ${compiler_options} -DTEXTREC_SHARED=${shared} -DTEXTREC_BUILD_TESTS=OFF)
  run("building the ${KIND} library" ${CMAKE_COMMAND} --build ${library_build} --parallel 4)
  run("installing the ${KIND} library" ${CMAKE_COMMAND} --install ${library_build} --prefix ${library_prefix})

elseif(MODE STREQUAL "consumer")
  set(consumer_build ${WORK}/${KIND}/${ROW}/consumer)
  file(REMOVE_RECURSE ${WORK}/${KIND}/${ROW})
  if(ROW STREQUAL "installed")
    set(package_options -DCMAKE_PREFIX_PATH=${library_prefix})
  elseif(ROW STREQUAL "moved")
    # Installed in one place, used from another: nothing may name the first.
    set(moved_from ${WORK}/${KIND}/${ROW}/installed-here)
    set(moved_to ${WORK}/${KIND}/${ROW}/moved-there)
    run("installing the library" ${CMAKE_COMMAND} --install ${library_build} --prefix ${moved_from})
    file(RENAME ${moved_from} ${moved_to})
    set(package_options -DCMAKE_PREFIX_PATH=${moved_to})
  elseif(ROW STREQUAL "build-tree")
    set(package_options -Dtextrec_DIR=${library_build})
  elseif(ROW STREQUAL "subdirectory")
    set(package_options -DTEXTREC_SOURCE_DIR=${SOURCE_DIR} -DTEXTREC_SHARED=${shared})
  else()
    message(FATAL_ERROR "unknown ROW '${ROW}'")
  endif()
  run("configuring the consumer" ${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/consumer -B ${consumer_build}
      ${compiler_options} ${package_options})
  run("building the consumer" ${CMAKE_COMMAND} --build ${consumer_build} --parallel 4)
  check_round_trip(${consumer_build}/consumer)
  check_round_trip(${consumer_build}/consumer_of_shared_library)
  # The curve library's example, its values worked out by hand (pchip slopes 0, 0.75,
  # 0, 0, 1.5; each value a sum of powers of two).
  run("the curve example" ${consumer_build}/curve_example)
  string(CONCAT expected "-1 0 0 0\n0.5 0.15625 0.5625 0.02734375\n2.5 2 0 2.5\n5 3 0 8.875\n"
                "knot 3 of 'unsorted' does not lie to the right of the knot before it\n")
  if(NOT output STREQUAL expected)
    message(FATAL_ERROR "the curve example wrote:\n${output}")
  endif()
  if(ROW STREQUAL "moved")
    # The tools installed with the library find it from the moved prefix by themselves.
    expect_example_outputs(${moved_to}/bin knotcurve ${WORK}/${KIND}/${ROW}/run-knotcurve
                           "knotcurve from the moved prefix")
  endif()

  # The same program built from the flags pkg-config gives.
  find_program(PKG_CONFIG pkg-config)
  if(ROW STREQUAL "moved" AND NOT PKG_CONFIG)
    message(STATUS "pkg-config is not installed: the check of textrec.pc is skipped")
  elseif(ROW STREQUAL "moved")
    set(ENV{PKG_CONFIG_PATH} ${moved_to}/${LIBDIR}/pkgconfig)
    run("pkg-config --modversion" ${PKG_CONFIG} --modversion textrec)
    if(NOT output MATCHES "^[1-9][0-9]*\\.[0-9]+\\.[0-9]+\n$")
      message(FATAL_ERROR "pkg-config gives version '${output}'")
    endif()
    run("pkg-config" ${PKG_CONFIG} --cflags --libs textrec)
    # The flags of this build (sanitizers) come first, as they would for the consumer.
    separate_arguments(flags UNIX_COMMAND "${CXX_FLAGS} ${output} ${LINK_FLAGS}")
    set(program ${WORK}/${KIND}/${ROW}/consumer-pc)
    run("building the consumer with pkg-config's flags" ${CXX} -std=c++20
        ${SOURCE_DIR}/tests/consumer/main.cpp ${SOURCE_DIR}/tests/consumer/record_round_trip.cpp
        ${flags} -o ${program})
    check_round_trip(${program} LD_LIBRARY_PATH=${moved_to}/${LIBDIR})
  endif()

elseif(MODE STREQUAL "tools")
  file(REMOVE_RECURSE ${WORK})
  set(prefix ${WORK}/prefix)
  run("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

  # The layout, and only the public headers.
  foreach(path bin/knotcurve bin/polydisperse bin/plot-curve bin/textrec-batch share/man/man1/knotcurve.1.gz
               share/man/man1/textrec-batch.1.gz
               share/man/man1/polydisperse.1.gz share/man/man1/plot-curve.1.gz
               share/bash-completion/completions/knotcurve share/bash-completion/completions/polydisperse
               share/bash-completion/completions/textrec-batch
               share/man/man5/textrec.5.gz ${LIBDIR}/pkgconfig/textrec.pc
               ${LIBDIR}/cmake/textrec/textrecConfig.cmake ${LIBDIR}/cmake/textrec/textrecConfigVersion.cmake
               ${LIBDIR}/cmake/textrec/textrecTargets.cmake)
    if(NOT EXISTS ${prefix}/${path})
      message(FATAL_ERROR "not installed: ${path}")
    endif()
  endforeach()
  file(GLOB library ${prefix}/${LIBDIR}/libtextrec.a ${prefix}/${LIBDIR}/libtextrec.so.[0-9]*)
  if(NOT library)
    message(FATAL_ERROR "no libtextrec.a or libtextrec.so.MAJOR in ${prefix}/${LIBDIR}")
  endif()
  file(GLOB_RECURSE headers RELATIVE ${prefix}/include ${prefix}/include/*)
  file(GLOB public RELATIVE ${SOURCE_DIR}/textrec/include ${SOURCE_DIR}/textrec/include/textrec/*.h)
  file(GLOB curve_public RELATIVE ${SOURCE_DIR}/curve/include ${SOURCE_DIR}/curve/include/textrec/*.h)
  list(APPEND public ${curve_public})
  list(SORT headers)
  list(SORT public)
  if(NOT headers STREQUAL public)
    message(FATAL_ERROR "installed headers: ${headers}\nthe public headers: ${public}")
  endif()

  # The installed tools write the expected bytes, from wherever the prefix was moved.
  file(RENAME ${prefix} ${WORK}/moved)
  foreach(tool knotcurve polydisperse)
    expect_example_outputs(${WORK}/moved/bin ${tool} ${WORK}/run-${tool} "installed ${tool}")
  endforeach()
  file(REMOVE_RECURSE ${WORK})

else()
  message(FATAL_ERROR "unknown MODE '${MODE}'")
endif()
