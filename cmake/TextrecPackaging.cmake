# SPDX-License-Identifier: MIT
# Debian packages and tarballs with CPack (`cpack -G DEB`, `cpack -G TGZ` in a build
# tree configured with CMAKE_INSTALL_PREFIX=/usr): textrec-tools holds the tools, their
# manual pages, the completion and the curve plot (and a shared library when built so);
# libtextrec-dev everything for building against the library.
set(CPACK_PACKAGE_NAME textrec)
set(CPACK_PACKAGE_VENDOR "the textrec tools authors")
set(TEXTREC_PACKAGE_MAINTAINER "the textrec tools authors <textrec-tools@users.noreply.example.org>"
  CACHE STRING "The Maintainer of the Debian packages, \"Name <address>\"")
set(CPACK_PACKAGE_CONTACT ${TEXTREC_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "text records of single-precision reals, and two batch tools")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
# A Debian package installs under /usr whatever prefix the build was configured with.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/TextrecCPackOptions.cmake)
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL runtime development)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
# Packages of one version are the same bytes whenever they are made.
set(CPACK_THREADS 1)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME textrec-tools)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION science)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SUGGESTS gnuplot-nox)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "batch tools on text records of single-precision reals
knotcurve resamples the cubic spline (or a monotone interpolant) through a
set of knots; polydisperse writes tables of particle size parameters per
wavelength; plot-curve draws a resampled curve with the knots of its run.
Every value is written in a fixed 16-character field, the same bytes on
every machine.")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libtextrec-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "C++20 library of text records of single-precision reals
textrec reads free-format records of reals and whole numbers and writes
reals in fixed 16-character fields, rounded exactly. This package holds the
headers, the library, its CMake package (find_package(textrec)) and
pkg-config file, and the record format's manual page, textrec(5).")
if(TEXTREC_LIBRARY_TYPE STREQUAL "SHARED")
  # The shared library itself comes with the tools, which declare it (shlibs) and have
  # the linker's cache refreshed when it is installed or removed.
  set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)
  set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  file(WRITE ${PROJECT_BINARY_DIR}/package/triggers "activate-noawait ldconfig\n")
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/package/triggers)
endif()

# What Debian asks of every package: its copyright and its changelog in its own doc
# directory, the changelog compressed without a time stamp. The changelog is dated by the
# version's heading in NEWS.md ("## 2.0.0 (2026-12-18)"), so that every build of one
# version makes the same bytes; a version without one is dated now (or by
# SOURCE_DATE_EPOCH).
file(STRINGS ${PROJECT_SOURCE_DIR}/NEWS.md release REGEX "^## ${PROJECT_VERSION} \\([0-9]+-[0-9]+-[0-9]+\\)")
if(release MATCHES "\\(([0-9]+)-0*([0-9]+)-0*([0-9]+)\\)")
  set(year ${CMAKE_MATCH_1})
  set(month ${CMAKE_MATCH_2})
  set(day ${CMAKE_MATCH_3})
  # The day of the week (Sakamoto's rule), 0 for Sunday.
  set(month_offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR index "${month} - 1")
  list(GET month_offsets ${index} offset)
  set(y ${year})
  if(month LESS 3)
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${day}) % 7")
  set(weekdays Sun Mon Tue Wed Thu Fri Sat)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET weekdays ${weekday} weekday_name)
  list(GET months ${index} month_name)
  if(day LESS 10)
    set(day 0${day})
  endif()
  set(changelog_date "${weekday_name}, ${day} ${month_name} ${year} 00:00:00 +0000")
else()
  string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
endif()
foreach(component runtime development)
  string(TOUPPER ${component} upper)
  set(package ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  set(changelog ${PROJECT_BINARY_DIR}/package/${package}/changelog)
  file(WRITE ${changelog}
    "${package} (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
    "  * Release ${PROJECT_VERSION}; the changes of every version are in NEWS.md.\n\n"
    " -- ${CPACK_PACKAGE_CONTACT}  ${changelog_date}\n")
  execute_process(COMMAND gzip -9nf ${changelog} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip could not compress ${changelog}")
  endif()
  install(FILES ${changelog}.gz ${PROJECT_SOURCE_DIR}/NEWS.md
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE RENAME copyright
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
endforeach()

include(CPack)
