# SPDX-License-Identifier: MIT
# cmake -DMAN_DIR=... -DVERSION=... [-DPAGES=...] -P check_man_pages.cmake: every manual
# page (by default the project's five) renders with groff (tables through tbl) without a
# single warning, reads cleanly once rendered, has its sections and names the project's
# version.
#
# Rendered as man -l shows it, a page must hold none of what groff renders without a
# warning: words glued to the punctuation before them (".BR \- ); it is" alternates its
# arguments and drops the blanks), a backslash sequence shown as text where an escape
# was meant ("\en" for "\n"), a macro name shown as text.
cmake_minimum_required(VERSION 3.25)
find_program(GROFF groff)
if(NOT GROFF)
  message(FATAL_ERROR "groff is not installed (Debian: groff-base)")
endif()
if(NOT DEFINED PAGES)
  set(PAGES knotcurve.1 polydisperse.1 plot-curve.1 textrec-batch.1 textrec.5)
endif()
set(sections_1 NAME SYNOPSIS DESCRIPTION OPTIONS FILES "EXIT STATUS" DIAGNOSTICS EXAMPLES NOTES)
set(sections_5 NAME DESCRIPTION WRITING READING EXAMPLES)

# What a clean page never shows once rendered, each with what it is.
string(REPEAT "[a-z]" 3 three_letters)
string(REPEAT "[a-z]" 20 twenty_letters)
set(faults
  "[;,)]${three_letters}|words glued to the punctuation before them"
  "${twenty_letters}|words glued together"
  "\\\\[e(*f]|a backslash sequence shown as text"
  "(^| )\\.(B|I|BR|RB|BI|IB|IR|RI|TP|PP|SH|SS|RS|RE|TH)( |$)|a macro shown as text")

foreach(page IN LISTS PAGES)
  execute_process(COMMAND ${GROFF} -t -man -ww -z ${MAN_DIR}/${page}
                  RESULT_VARIABLE status ERROR_VARIABLE warnings)
  if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "${page} (status ${status}):\n${warnings}")
  endif()

  # Lines long enough and no hyphenation, so that nothing glued is split over two lines.
  execute_process(COMMAND ${GROFF} -t -man -Tutf8 -ww -rLL=250n -rHY=0 -P-cbou ${MAN_DIR}/${page}
                  RESULT_VARIABLE status OUTPUT_VARIABLE rendered ERROR_VARIABLE warnings)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${page}: groff -Tutf8 failed (status ${status}):\n${warnings}")
  endif()
  string(REPLACE ";" "\\;" rendered "${rendered}")
  string(REPLACE "\n" ";" lines "${rendered}")
  set(found "")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    foreach(fault IN LISTS faults)
      string(REGEX REPLACE "\\|[^|]*$" "" pattern "${fault}")
      string(REGEX REPLACE "^.*\\|" "" what "${fault}")
      string(REGEX MATCH "${pattern}" match "${line}")
      if(NOT match STREQUAL "")
        string(STRIP "${line}" shown)
        string(APPEND found "\n  rendered line ${number}: ${what} ('${match}'): ${shown}")
      endif()
    endforeach()
  endforeach()
  if(NOT found STREQUAL "")
    message(FATAL_ERROR "${page} does not render cleanly:${found}")
  endif()

  file(READ ${MAN_DIR}/${page} text)
  if(NOT text MATCHES "(^|\n)\\.TH [^\n]*\"textrec tools ${VERSION}\"")
    message(FATAL_ERROR "${page}: the .TH line does not name version ${VERSION}")
  endif()
  string(REGEX REPLACE ".*\\." "" number ${page})
  foreach(section IN LISTS sections_${number})
    if(NOT text MATCHES "\n\\.SH \"?${section}\"?\n")
      message(FATAL_ERROR "${page} has no ${section} section")
    endif()
  endforeach()
endforeach()
