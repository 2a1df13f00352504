# SPDX-License-Identifier: MIT
# The steps the scripted tests share: a command that must succeed (package_test.cmake,
# install_test.cmake, reproducible_test.cmake), and an installed tool run on its example
# (package_test.cmake, install_test.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/ExampleRun.cmake)

# run(<what> <command>...) runs the command; if it fails, the script ends with <what>,
# the status and all the command printed. `output` receives its standard output.
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

# expect_example_outputs(<bin dir> <tool> <work dir> <heading>) runs <bin dir>/<tool>
# (knotcurve with --knot-intervals=4) on SOURCE_DIR/examples/<tool> in <work dir>; if what
# it wrote differs from the expected outputs, the script ends with <heading> and every
# difference.
function(expect_example_outputs bin tool work heading)
  set(arguments "")
  if(tool STREQUAL "knotcurve")
    set(arguments "--knot-intervals=4")
  endif()
  textrec_run_example(${bin}/${tool} ${SOURCE_DIR}/examples/${tool} ${work} "${arguments}" wrote problems)
  if(problems)
    list(JOIN problems "\n  " listing)
    message(FATAL_ERROR "${heading}:\n  ${listing}")
  endif()
endfunction()
