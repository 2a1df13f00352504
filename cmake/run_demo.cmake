# SPDX-License-Identifier: MIT
# The demo: runs the tools on every bundled example in SCRATCH/<example>, says whether
# the outputs are the expected ones and lists the files the tool wrote; draws the curve
# when gnuplot is there.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/ExampleRun.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/KnotcurveExamples.cmake)

# Each example "directory|program|arguments"; knotcurve reads as many knots as each
# example holds, whatever KNOT_INTERVALS this build has.
set(examples)
foreach(example IN LISTS knotcurve_examples)
  string(REPLACE "|" "|${KNOTCURVE}|" example "${example}")
  list(APPEND examples "${example}")
endforeach()
list(APPEND examples "polydisperse|${POLYDISPERSE}|")
set(failed FALSE)
foreach(example IN LISTS examples)
  string(REPLACE "|" ";" fields "${example}")
  list(GET fields 0 tool)
  list(GET fields 1 program)
  list(GET fields 2 arguments)
  set(dir ${SCRATCH}/${tool})
  textrec_run_example(${program} ${EXAMPLES}/${tool} ${dir} "${arguments}" wrote problems)
  list(JOIN wrote " " listing)
  message(STATUS "${tool}: wrote in ${dir}: ${listing}")
  file(SIZE ${dir}-standard-output.txt bytes)
  message(STATUS "${tool}: standard output (${bytes} bytes) in ${dir}-standard-output.txt")
  if(problems)
    list(JOIN problems "\n  " details)
    message(STATUS "${tool}: outputs DIFFER from ${EXAMPLES}/${tool}/expected:\n  ${details}")
    set(failed TRUE)
  else()
    message(STATUS "${tool}: outputs match ${EXAMPLES}/${tool}/expected byte for byte")
  endif()
endforeach()

find_program(GNUPLOT gnuplot)
if(GNUPLOT)
  # The same run once more, in a directory of its own, keeping the knots it used for the plot.
  set(plot_dir ${SCRATCH}/knotcurve-plot)
  file(REMOVE_RECURSE ${plot_dir})
  file(COPY ${EXAMPLES}/knotcurve/cd.data DESTINATION ${plot_dir})
  execute_process(COMMAND ${KNOTCURVE} ${arguments_knotcurve} --used-knots=used-knots.data
                  WORKING_DIRECTORY ${plot_dir} RESULT_VARIABLE status)
  if(status EQUAL 0)
    execute_process(COMMAND ${PLOT_CURVE} ${plot_dir} -o ${SCRATCH}/knotcurve-plot.png
                            "--title=knotcurve: the bundled example"
                    RESULT_VARIABLE status OUTPUT_QUIET)
  endif()
  if(status EQUAL 0)
    message(STATUS "knotcurve: curve and knots drawn in ${SCRATCH}/knotcurve-plot.png")
  else()
    message(STATUS "knotcurve: the plot failed (status ${status})")
  endif()
else()
  message(STATUS "knotcurve: no plot (gnuplot is not installed; on Debian: apt-get install gnuplot-nox)")
endif()

if(failed)
  message(FATAL_ERROR "the demo's outputs differ from the expected ones")
endif()
