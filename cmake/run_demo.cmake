# Runs both tools on the bundled example inputs, each in a fresh scratch directory.
foreach(tool knotcurve polydisperse)
  set(dir ${SCRATCH}/${tool})
  file(REMOVE_RECURSE ${dir})
  file(MAKE_DIRECTORY ${dir})
  file(GLOB inputs ${EXAMPLES}/${tool}/*)
  file(COPY ${inputs} DESTINATION ${dir})
  string(TOUPPER ${tool} program)
  execute_process(COMMAND ${${program}} WORKING_DIRECTORY ${dir}
                  OUTPUT_FILE ${dir}/standard-output.txt
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${tool} failed with status ${status}")
  endif()
  file(GLOB outputs RELATIVE ${dir} ${dir}/*)
  list(JOIN outputs " " listing)
  message(STATUS "${tool}: outputs in ${dir}: ${listing}")
endforeach()
