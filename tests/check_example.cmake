# SPDX-License-Identifier: MIT
# cmake -DPROGRAM=... -DEXAMPLE=<dir> -DWORK=<dir> [-DARGUMENTS="..."] [-DTHROUGH_PIPE_AS=<name>]
#   -P check_example.cmake
# Fails unless the tool writes exactly the example's expected files, byte for byte; with
# THROUGH_PIPE_AS, the output that goes to standard output, a pipe, must be expected/<name>.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/ExampleRun.cmake)
set(pipe_option)
if(THROUGH_PIPE_AS)
  set(pipe_option THROUGH_PIPE_AS ${THROUGH_PIPE_AS})
endif()
textrec_run_example(${PROGRAM} ${EXAMPLE} ${WORK} "${ARGUMENTS}" wrote problems ${pipe_option})
if(problems)
  list(JOIN problems "\n  " listing)
  message(FATAL_ERROR "${EXAMPLE} run in ${WORK}:\n  ${listing}")
endif()
file(REMOVE_RECURSE ${WORK})
file(REMOVE ${WORK}-standard-output.txt)
