# SPDX-License-Identifier: MIT
# Runs a tool on one example and compares what it wrote with the outputs kept there.
#
# An example directory holds the tool's inputs and, in expected/, every file the tool
# writes plus standard-output.txt, the bytes it writes to standard output.
#
# textrec_run_example(<program> <example dir> <work dir> <arguments> <wrote var> <problems var>)
# runs <program> <arguments...> in a fresh <work dir> holding copies of the inputs, its
# standard output going to <work dir>-standard-output.txt. <wrote var> receives the
# names of the files the tool wrote (those not among the inputs); <problems var> one
# line per difference: a missing, unexpected or different file, a changed input, or a
# failed run.
#
# With THROUGH_PIPE_AS <name>, standard output is a pipe (read by cat) and what arrives
# there must be expected/<name>, which is then no file the tool writes (the arguments
# send that output to standard output).
function(textrec_run_example program example work arguments wrote_var problems_var)
  cmake_parse_arguments(PARSE_ARGV 6 run "" "THROUGH_PIPE_AS" "")
  set(standard_output_reference standard-output.txt)
  set(pipe)
  if(run_THROUGH_PIPE_AS)
    set(standard_output_reference ${run_THROUGH_PIPE_AS})
    set(pipe COMMAND cat)
  endif()
  file(REMOVE_RECURSE ${work})
  file(MAKE_DIRECTORY ${work})
  file(GLOB inputs LIST_DIRECTORIES false RELATIVE ${example} ${example}/*)
  file(GLOB expected LIST_DIRECTORIES false RELATIVE ${example}/expected ${example}/expected/*)
  list(REMOVE_ITEM expected standard-output.txt ${standard_output_reference})
  foreach(name IN LISTS inputs)
    file(COPY ${example}/${name} DESTINATION ${work})
  endforeach()

  separate_arguments(argv UNIX_COMMAND "${arguments}")
  set(standard_output ${work}-standard-output.txt)
  execute_process(COMMAND ${program} ${argv} ${pipe} WORKING_DIRECTORY ${work}
                  OUTPUT_FILE ${standard_output} ERROR_VARIABLE errors RESULTS_VARIABLE statuses)

  set(problems)
  foreach(status IN LISTS statuses)
    if(NOT status EQUAL 0)
      list(APPEND problems "the run ended with status ${status}: ${errors}")
    endif()
  endforeach()
  file(GLOB present LIST_DIRECTORIES false RELATIVE ${work} ${work}/*)
  set(wrote)
  foreach(name IN LISTS present)
    if(name IN_LIST inputs)
      set(reference ${example}/${name})
      set(what "input '${name}' changed")
    else()
      list(APPEND wrote ${name})
      set(reference ${example}/expected/${name})
      set(what "'${name}' differs from expected/${name}")
      if(NOT name IN_LIST expected)
        list(APPEND problems "'${name}' was written but is not among the expected outputs")
        continue()
      endif()
    endif()
    file(SHA256 ${work}/${name} got)
    file(SHA256 ${reference} want)
    if(NOT got STREQUAL want)
      list(APPEND problems "${what}")
    endif()
  endforeach()
  foreach(name IN LISTS expected)
    if(NOT name IN_LIST present)
      list(APPEND problems "'${name}' was not written")
    endif()
  endforeach()
  file(SHA256 ${standard_output} got)
  file(SHA256 ${example}/expected/${standard_output_reference} want)
  if(NOT got STREQUAL want)
    list(APPEND problems "standard output differs from expected/${standard_output_reference}")
  endif()

  set(${wrote_var} ${wrote} PARENT_SCOPE)
  set(${problems_var} ${problems} PARENT_SCOPE)
endfunction()
