# Installs the build tree into a scratch prefix and uses what it installed: the tools on
# the examples, the CMake package from a separate consumer project, and the pkg-config
# file when pkg-config is there.
#
# cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK=... -DGENERATOR=... -DCXX=... [-DCXX_FLAGS=...]
#       [-DLINK_FLAGS=...] -P install_test.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/ExampleRun.cmake)

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)
run("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# The layout, and only the public headers.
foreach(path bin/knotcurve bin/polydisperse share/man/man1/knotcurve.1 share/man/man1/polydisperse.1
             share/man/man5/textrec.5 lib/libtextrec.a lib/pkgconfig/textrec.pc
             lib/cmake/textrec/textrecConfig.cmake lib/cmake/textrec/textrecConfigVersion.cmake
             lib/cmake/textrec/textrecTargets.cmake)
  if(NOT EXISTS ${prefix}/${path})
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
file(GLOB_RECURSE headers RELATIVE ${prefix}/include ${prefix}/include/*)
file(GLOB public RELATIVE ${SOURCE_DIR}/textrec/include ${SOURCE_DIR}/textrec/include/textrec/*.h)
list(SORT headers)
list(SORT public)
if(NOT headers STREQUAL public)
  message(FATAL_ERROR "installed headers: ${headers}\nthe public headers: ${public}")
endif()

# The installed tools write the expected bytes.
foreach(tool knotcurve polydisperse)
  set(arguments "")
  if(tool STREQUAL "knotcurve")
    set(arguments "--knot-intervals=4")
  endif()
  textrec_run_example(${prefix}/bin/${tool} ${SOURCE_DIR}/examples/${tool} ${WORK}/run-${tool}
                      "${arguments}" wrote problems)
  if(problems)
    list(JOIN problems "\n  " listing)
    message(FATAL_ERROR "installed ${tool}:\n  ${listing}")
  endif()
endforeach()

# A consumer project finds the package, writes a record and reads it back.
run("configuring the consumer" ${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/consumer -B ${WORK}/consumer
    -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${prefix}
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}")
run("building the consumer" ${CMAKE_COMMAND} --build ${WORK}/consumer)
file(MAKE_DIRECTORY ${WORK}/consume)
execute_process(COMMAND ${WORK}/consumer/consumer WORKING_DIRECTORY ${WORK}/consume
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out STREQUAL "round trip ok\n")
  message(FATAL_ERROR "consumer (${status}): ${out}${err}")
endif()
file(READ ${WORK}/consume/record.txt record)
if(NOT record STREQUAL "   6.28399992     -0.500000000       1.00000000E+09\n")
  message(FATAL_ERROR "the consumer wrote '${record}'")
endif()

# The same program built from the flags pkg-config gives.
find_program(PKG_CONFIG pkg-config)
if(NOT PKG_CONFIG)
  message(STATUS "pkg-config is not installed: the check of textrec.pc is skipped")
else()
  set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
  run("pkg-config" ${PKG_CONFIG} --cflags --libs textrec)
  # The flags of this build (sanitizers) come first, as they would for the consumer.
  separate_arguments(flags UNIX_COMMAND "${CXX_FLAGS} ${output} ${LINK_FLAGS}")
  run("pkg-config --modversion" ${PKG_CONFIG} --modversion textrec)
  if(NOT output MATCHES "^1\\.")
    message(FATAL_ERROR "pkg-config gives version '${output}'")
  endif()
  run("building the consumer with pkg-config's flags"
      ${CXX} -std=c++20 ${SOURCE_DIR}/tests/consumer/main.cpp ${flags} -o ${WORK}/consumer-pc)
  file(MAKE_DIRECTORY ${WORK}/consume-pc)
  execute_process(COMMAND ${WORK}/consumer-pc WORKING_DIRECTORY ${WORK}/consume-pc
                  RESULT_VARIABLE status OUTPUT_VARIABLE out)
  if(NOT status EQUAL 0 OR NOT out STREQUAL "round trip ok\n")
    message(FATAL_ERROR "consumer built with pkg-config (${status}): ${out}")
  endif()
endif()
file(REMOVE_RECURSE ${WORK})
