# SPDX-License-Identifier: MIT
# Debian packages and tarballs with CPack (`cmake --workflow --preset package`, or `cpack`
# in a build tree configured with CMAKE_INSTALL_PREFIX=/usr), one package per install
# component (cmake/TextrecInstall.cmake), as a distribution would ship them:
#   library        libtextrec2        the shared library           (shared builds only)
#   curve_library  libtextrec-curve2  the shared curve library     (shared builds only)
#   development    libtextrec-dev     headers, the .so links, the static libraries, the
#                                     CMake and pkg-config files, textrec(5)
#   tools          textrec-tools      the tools, plot-curve, textrec-batch, their manual
#                                     pages and the bash completion
#   python         python3-textrec    the Python module          (TEXTREC_BUILD_PYTHON only)
# A further package is one more textrec_debian_package() call below, for the component
# its install rules name; a shared library of its own brings its symbols file
# (cmake/debian/NAME.symbols) and, where a lintian finding is meant, its overrides
# (cmake/debian/*.lintian-overrides, each with its reason).
set(CPACK_PACKAGE_NAME textrec)
set(CPACK_PACKAGE_VENDOR "the textrec project")
set(TEXTREC_PACKAGE_MAINTAINER "The textrec project (placeholder address) <maintainer-placeholder@textrec-project.example.org>"
  CACHE STRING "The Maintainer of the Debian packages, \"Name <address>\"")
set(CPACK_PACKAGE_CONTACT ${TEXTREC_PACKAGE_MAINTAINER})
# Each package's synopsis is the first line of its own description: no summary common
# to them all (CPack would put it before each).
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
# A Debian package installs under /usr whatever prefix the build was configured with;
# the same file computes the libraries' dependencies and sets SOURCE_DATE_EPOCH.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/TextrecCPackOptions.cmake)
set(CPACK_GENERATOR DEB TGZ)
# Stripped as Debian strips (cmake/TextrecDebianStrip.cmake), not by CPack's plain strip.
set(CPACK_STRIP_FILES OFF)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/TextrecDebianStrip.cmake)
set(CPACK_TEXTREC_STRIP ${CMAKE_STRIP})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
# Packages of one version are the same bytes whenever they are made.
set(CPACK_THREADS 1)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_COMPONENTS_ALL "")
set(CPACK_TEXTREC_LIBRARY_COMPONENTS "")
set(CPACK_TEXTREC_PACKAGE_DIR ${PROJECT_BINARY_DIR}/package)
set(debian_dir ${PROJECT_SOURCE_DIR}/cmake/debian)
set(CPACK_TEXTREC_SYMBOLS_DIR ${debian_dir})

# Every Debian changelog is dated by the newest entry of NEWS.md ("## 2.0.0
# (2026-12-18)"), and so is every file of the packages (SOURCE_DATE_EPOCH, unless the
# environment sets it), so that every build of one version makes the same bytes.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/NEWS.md)
file(STRINGS ${PROJECT_SOURCE_DIR}/NEWS.md release REGEX "^## [0-9.]+ \\([0-9]+-[0-9]+-[0-9]+\\)" LIMIT_COUNT 1)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(CPACK_TEXTREC_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
elseif(release MATCHES "\\(([0-9]+)-0*([0-9]+)-0*([0-9]+)\\)")
  # Days since 1970-01-01 of a date of the proleptic Gregorian calendar, counted in
  # 400-year eras that begin on 1 March (the leap day ends a year).
  set(year ${CMAKE_MATCH_1})
  set(month ${CMAKE_MATCH_2})
  set(day ${CMAKE_MATCH_3})
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR year_of_era "${year} - ${era} * 400")
  math(EXPR day_of_year "(153 * ((${month} + 9) % 12) + 2) / 5 + ${day} - 1")
  math(EXPR day_of_era "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
  math(EXPR CPACK_TEXTREC_SOURCE_DATE_EPOCH "(${era} * 146097 + ${day_of_era} - 719468) * 86400")
else()
  string(TIMESTAMP CPACK_TEXTREC_SOURCE_DATE_EPOCH "%s" UTC)
endif()
set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${CPACK_TEXTREC_SOURCE_DATE_EPOCH})
string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")

# compress_without_time(FILE OUTPUT): OUTPUT is FILE compressed as Debian compresses
# documentation, with no name or time stamp in it.
function(compress_without_time file output)
  execute_process(COMMAND gzip -9n INPUT_FILE ${file} OUTPUT_FILE ${output} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip could not compress ${file}")
  endif()
endfunction()
# The copyright file in Debian's machine-readable form, its licence text from LICENSE.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
if(NOT license MATCHES "^MIT License\n\nCopyright \\(c\\) ([^\n]+)\n\n(.*[^\n])\n*$")
  message(FATAL_ERROR "LICENSE is not the MIT licence with its copyright line")
endif()
set(copyright_holders "${CMAKE_MATCH_1}")
string(REPLACE "\n\n" "\n.\n" license_text "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " license_text "${license_text}")
set(copyright ${PROJECT_BINARY_DIR}/package/copyright)
file(WRITE ${copyright}
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: textrec\n"
  "Upstream-Contact: ${TEXTREC_PACKAGE_MAINTAINER}\n\n"
  "Files: *\nCopyright: ${copyright_holders}\nLicense: Expat\n\n"
  "License: Expat\n ${license_text}\n")

set(news ${PROJECT_BINARY_DIR}/package/NEWS.md.gz)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
compress_without_time(${PROJECT_SOURCE_DIR}/NEWS.md ${news})

# textrec_debian_package(COMPONENT NAME <package> SECTION <section> SYNOPSIS <line>
#   DESCRIPTION <text> [DEPENDS <component>...] [SHARED_LIBRARY <target>]
#   [LINTIAN_OVERRIDES <file>]): the package of an install component, with its own doc
# directory (copyright, Debian changelog, NEWS.md, all compressed but the copyright)
# and the lintian overrides of the file, if given. A
# SHARED_LIBRARY package declares the library (shlibs, the symbols file, the ldconfig
# trigger) and gets its dependencies and its symbols file from the library itself
# (TextrecCPackOptions.cmake, from cmake/debian/<package>.symbols).
function(textrec_debian_package component)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "NAME;SECTION;SYNOPSIS;DESCRIPTION;SHARED_LIBRARY;LINTIAN_OVERRIDES"
                        "DEPENDS")
  string(TOUPPER ${component} upper)
  set(package ${arg_NAME})
  set(CPACK_COMPONENTS_ALL ${CPACK_COMPONENTS_ALL} ${component} PARENT_SCOPE)
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${package} PARENT_SCOPE)
  set(CPACK_DEBIAN_${upper}_PACKAGE_SECTION ${arg_SECTION} PARENT_SCOPE)
  set(CPACK_COMPONENT_${upper}_DESCRIPTION "${arg_SYNOPSIS}\n${arg_DESCRIPTION}" PARENT_SCOPE)
  set(CPACK_COMPONENT_${upper}_DEPENDS ${arg_DEPENDS} PARENT_SCOPE)

  set(doc ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package})
  set(changelog ${PROJECT_BINARY_DIR}/package/${package}/changelog)
  file(WRITE ${changelog}
    "${package} (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
    "  * Release ${PROJECT_VERSION}; the changes of every version are in NEWS.md.gz.\n\n"
    " -- ${CPACK_PACKAGE_CONTACT}  ${changelog_date}\n")
  compress_without_time(${changelog} ${changelog}.gz)
  install(FILES ${changelog}.gz ${news} DESTINATION ${doc} COMPONENT ${component})
  install(FILES ${copyright} DESTINATION ${doc} COMPONENT ${component})
  if(arg_LINTIAN_OVERRIDES)
    install(FILES ${arg_LINTIAN_OVERRIDES} RENAME ${package}
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides COMPONENT ${component})
  endif()

  if(arg_SHARED_LIBRARY)
    # The control files of a library package. CPack's own dependency step would also
    # write postinst and postrm scripts that call ldconfig, which the trigger makes
    # needless: the dependencies come from dpkg-shlibdeps run on the library by
    # TextrecCPackOptions.cmake instead.
    get_target_property(name ${arg_SHARED_LIBRARY} OUTPUT_NAME)
    get_target_property(soversion ${arg_SHARED_LIBRARY} SOVERSION)
    set(control ${PROJECT_BINARY_DIR}/package/${package}/control)
    file(WRITE ${control}/shlibs "lib${name} ${soversion} ${package} (>= ${PROJECT_VERSION})\n")
    file(WRITE ${control}/triggers "activate-noawait ldconfig\n")
    set(CPACK_DEBIAN_${upper}_PACKAGE_CONTROL_EXTRA ${control}/shlibs ${control}/symbols ${control}/triggers
        PARENT_SCOPE)
    set(CPACK_DEBIAN_${upper}_PACKAGE_SHLIBDEPS OFF PARENT_SCOPE)
    set(CPACK_TEXTREC_LIBRARY_COMPONENTS ${CPACK_TEXTREC_LIBRARY_COMPONENTS} ${component} PARENT_SCOPE)
    file(GENERATE OUTPUT ${CPACK_TEXTREC_PACKAGE_DIR}/${component}-library.txt
         CONTENT "$<TARGET_FILE:${arg_SHARED_LIBRARY}>")
  endif()
endfunction()

set(library_summary "textrec reads free-format records of reals and whole numbers and writes
reals in fixed 16-character fields, rounded exactly, the same bytes on every
machine.")
if(TEXTREC_LIBRARY_TYPE STREQUAL "SHARED")
  textrec_debian_package(library NAME libtextrec${PROJECT_VERSION_MAJOR} SECTION libs SHARED_LIBRARY textrec_library
    LINTIAN_OVERRIDES ${debian_dir}/libtextrec2.lintian-overrides
    SYNOPSIS "text records of single-precision reals (shared library)"
    DESCRIPTION "${library_summary}
This package holds the shared library, which programs built against
libtextrec-dev need to run.")
  textrec_debian_package(curve_library NAME libtextrec-curve${PROJECT_VERSION_MAJOR} SECTION libs
    SHARED_LIBRARY curve_library DEPENDS library
    SYNOPSIS "curves through knots on text records (shared library)"
    DESCRIPTION "textrec's curve library fits a curve through knots (the natural cubic
spline, other end conditions, monotone cubics, modified Akima) and evaluates
it, its derivatives and its integral in single precision with a fixed order
of operations. This package holds the shared library.")
  set(runtime_libraries library curve_library)
endif()
textrec_debian_package(development NAME libtextrec-dev SECTION libdevel DEPENDS ${runtime_libraries}
  SYNOPSIS "text records of single-precision reals (development files)"
  DESCRIPTION "${library_summary}
This package holds the headers, the libraries textrec and textrec-curve to
link (shared and static), their CMake package (find_package(textrec)) and
pkg-config file, and the record format's manual page, textrec(5).")
if(TEXTREC_BUILD_TOOLS)
  textrec_debian_package(tools NAME textrec-tools SECTION science
    SYNOPSIS "batch tools on text records of single-precision reals"
    DESCRIPTION "knotcurve resamples the cubic spline (or a monotone interpolant) through a
set of knots; polydisperse writes tables of particle size parameters per
wavelength; plot-curve draws a resampled curve with the knots of its run;
textrec-batch runs a tool in thousands of directories as Slurm job arrays
or on one machine and lists the runs that failed. Every value is written
in a fixed 16-character field, the same bytes on every machine.")
  set(CPACK_DEBIAN_TOOLS_PACKAGE_SUGGESTS "gnuplot-nox, slurm-client")
  if(TEXTREC_LIBRARY_TYPE STREQUAL "SHARED")
    # The tools link the shared textrec and textrec-curve: their dependencies on them are
    # the packages, since dpkg-shlibdeps finds the libraries only in this build.
    set(CPACK_COMPONENT_TOOLS_DEPENDS library curve_library)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/textrec ${PROJECT_BINARY_DIR}/curve)
  endif()
endif()

if(TEXTREC_BUILD_PYTHON)
  textrec_debian_package(python NAME python3-textrec SECTION python
    LINTIAN_OVERRIDES ${debian_dir}/python3-textrec.lintian-overrides
    SYNOPSIS "curves through knots and text records for Python and numpy"
    DESCRIPTION "The Python module textrec: Curve fits the cubic spline (natural, clamped,
not-a-knot, periodic), pchip, steffen or makima through knots and evaluates
it, its derivatives and its integral in single precision with knotcurve's
order of operations (the same bits); read and write move numpy arrays
through the text-record format and through tables with chosen columns,
headers and comments. Failures are exceptions, never the end of Python.")
  # The libraries come from dpkg-shlibdeps, the interpreter and numpy from the module's
  # build (python/CMakeLists.txt).
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS ${TEXTREC_PYTHON_PACKAGE_DEPENDS})
endif()

include(CPack)
