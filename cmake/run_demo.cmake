# The demo: runs each tool on its bundled example in SCRATCH/<tool>, says whether the
# outputs are the expected ones and lists the files the tool wrote; draws the curve
# when gnuplot is there.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/ExampleRun.cmake)

# knotcurve reads as many knots as the example holds, whatever KNOT_INTERVALS this build has.
set(arguments_knotcurve "--knot-intervals=4")
set(arguments_polydisperse "")
set(failed FALSE)
foreach(tool knotcurve polydisperse)
  string(TOUPPER ${tool} program)
  set(dir ${SCRATCH}/${tool})
  textrec_run_example(${${program}} ${EXAMPLES}/${tool} ${dir} "${arguments_${tool}}" wrote problems)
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
  execute_process(COMMAND ${PLOT_CURVE} ${SCRATCH}/knotcurve -o ${SCRATCH}/knotcurve-plot.png
                  RESULT_VARIABLE status OUTPUT_QUIET)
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
