# SPDX-License-Identifier: MIT
# cmake -DMAN_DIR=... -DVERSION=... -P check_man_pages.cmake: every manual page renders with
# groff (tables through tbl) without a single warning, has its sections and names the
# project's version.
cmake_minimum_required(VERSION 3.25)
find_program(GROFF groff)
if(NOT GROFF)
  message(FATAL_ERROR "groff is not installed (Debian: groff-base)")
endif()
set(sections_1 NAME SYNOPSIS DESCRIPTION OPTIONS FILES "EXIT STATUS" DIAGNOSTICS EXAMPLES NOTES)
set(sections_5 NAME DESCRIPTION WRITING READING EXAMPLES)
foreach(page knotcurve.1 polydisperse.1 plot-curve.1 textrec.5)
  execute_process(COMMAND ${GROFF} -t -man -ww -z ${MAN_DIR}/${page}
                  RESULT_VARIABLE status ERROR_VARIABLE warnings)
  if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "${page} (status ${status}):\n${warnings}")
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
