# SPDX-License-Identifier: MIT
# cmake -DPROGRAM=... -DEXAMPLE=<dir> -DWORK=<dir> [-DARGUMENTS="..."] -P check_example.cmake
# Fails unless the tool writes exactly the example's expected files, byte for byte.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/ExampleRun.cmake)
textrec_run_example(${PROGRAM} ${EXAMPLE} ${WORK} "${ARGUMENTS}" wrote problems)
if(problems)
  list(JOIN problems "\n  " listing)
  message(FATAL_ERROR "${EXAMPLE} run in ${WORK}:\n  ${listing}")
endif()
file(REMOVE_RECURSE ${WORK})
file(REMOVE ${WORK}-standard-output.txt)
