# SPDX-License-Identifier: MIT
# The Debian packages and tarballs as a distribution would make and use them: the
# package preset's build (Release for /usr, dpkg-buildflags), shared or static, `cpack`
# (DEB and TGZ); the packages' names, contents, dependencies and control files, the
# symbols files against dpkg-gensymbols, the libraries' dynamic symbol tables, no run
# path, lintian with nothing to say (pedantic, informational and experimental tags
# included); then every package unpacked into a clean root where each tool runs and a
# consumer builds against the development package, with the shared and with the static
# library.
#
# cmake -DSOURCE_DIR=<source tree> -DWORK=<scratch dir> [-DSHARED=ON] -P package_test.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/script_steps.cmake)

if(NOT SHARED)
  set(SHARED OFF)
endif()
file(REMOVE_RECURSE ${WORK})
set(build ${WORK}/build)
run("configuring" ${CMAKE_COMMAND} -E chdir ${SOURCE_DIR}
    ${CMAKE_COMMAND} --preset package -B ${build} -DTEXTREC_SHARED=${SHARED})
run("building" ${CMAKE_COMMAND} --build ${build} --parallel 4)
# The generators are DEB and TGZ (CPACK_GENERATOR).
run("cpack" ${CMAKE_COMMAND} -E chdir ${build} cpack -B ${WORK}/packages)
file(STRINGS ${build}/CMakeCache.txt version REGEX "^CMAKE_PROJECT_VERSION:")
string(REGEX REPLACE ".*=" "" version "${version}")
string(REGEX REPLACE "\\..*" "" major "${version}")
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE architecture OUTPUT_STRIP_TRAILING_WHITESPACE)

# The packages of the build, each with what it must and must not hold.
set(packages textrec-tools libtextrec-dev)
set(textrec-tools_files "usr/bin/knotcurve$" "usr/bin/polydisperse$" "usr/bin/plot-curve$" "usr/bin/textrec-batch$"
  "usr/share/man/man1/knotcurve.1.gz$" "usr/share/man/man1/polydisperse.1.gz$"
  "usr/share/man/man1/plot-curve.1.gz$" "usr/share/man/man1/textrec-batch.1.gz$"
  "^-.* usr/share/bash-completion/completions/knotcurve$"
  "^l.* usr/share/bash-completion/completions/polydisperse -> knotcurve$"
  "^l.* usr/share/bash-completion/completions/plot-curve -> knotcurve$"
  "^l.* usr/share/bash-completion/completions/textrec-batch -> knotcurve$")
set(textrec-tools_never "usr/include" "\\.a$" "cmake/textrec" "usr/lib/")
set(libtextrec-dev_files "usr/include/textrec/textrec.h$" "usr/include/textrec/export.h$"
  "usr/include/textrec/curve.h$" "usr/lib/[^/]+/cmake/textrec/textrecConfig.cmake$"
  "usr/lib/[^/]+/cmake/textrec/textrecTargets.cmake$" "usr/lib/[^/]+/pkgconfig/textrec.pc$"
  "usr/share/man/man5/textrec.5.gz$" "usr/lib/[^/]+/libtextrec.a$" "usr/lib/[^/]+/libtextrec-curve.a$")
set(libtextrec-dev_never "usr/bin/" " usr/lib/[^ ]+\\.so\\.[0-9.]+( ->|$)")
# The Python module, where Debian's python3 finds it.
list(APPEND packages python3-textrec)
set(python3-textrec_files "usr/lib/python3/dist-packages/textrec/__init__.py$"
  "usr/lib/python3/dist-packages/textrec/__init__.pyi$" "usr/lib/python3/dist-packages/textrec/py.typed$"
  "usr/lib/python3/dist-packages/textrec/_textrec\\.cpython-[^/]+\\.so$")
set(python3-textrec_never "usr/bin/" "usr/include/" "usr/lib/[^/]+/lib")
set(shared_libraries)
if(SHARED)
  list(APPEND packages libtextrec${major} libtextrec-curve${major})
  foreach(library textrec textrec-curve)
    set(package lib${library}${major})
    list(APPEND shared_libraries "${package}|lib${library}.so.${version}")
    set(${package}_files "^l.* usr/lib/[^/]+/lib${library}.so.${major} -> lib${library}.so.${version}$"
      "^-.* usr/lib/[^/]+/lib${library}.so.${version}$")
    set(${package}_never "usr/bin/" "usr/include/" "\\.a$" "\\.so$")
    list(APPEND libtextrec-dev_files "^l.* usr/lib/[^/]+/lib${library}.so -> lib${library}.so.${major}$")
  endforeach()
  list(APPEND libtextrec-curve${major}_never "libtextrec.so")
  list(APPEND libtextrec${major}_never "libtextrec-curve")
endif()
list(SORT packages)
file(GLOB made RELATIVE ${WORK}/packages ${WORK}/packages/*.deb)
set(expected_debs)
foreach(package IN LISTS packages)
  list(APPEND expected_debs ${package}_${version}_${architecture}.deb)
endforeach()
if(NOT made STREQUAL expected_debs)
  message(FATAL_ERROR "cpack made ${made}, not ${expected_debs}")
endif()

# expect_contents(PACKAGE-FILE LISTING WANT... [NOT UNWANTED...]): every WANT pattern
# matches a line of the listing (`dpkg-deb -c` or `tar t`, "TYPE... PATH[ -> TARGET]"),
# no UNWANTED pattern does.
function(expect_contents package listing)
  string(REPLACE "\n" ";" lines "${listing}")
  list(TRANSFORM lines REPLACE " +\\./" " ")
  set(unwanted FALSE)
  foreach(pattern IN LISTS ARGN)
    if(pattern STREQUAL "NOT")
      set(unwanted TRUE)
      continue()
    endif()
    set(found "")
    foreach(line IN LISTS lines)
      if(line MATCHES "${pattern}")
        set(found "${line}")
        break()
      endif()
    endforeach()
    if(NOT unwanted AND NOT found)
      message(FATAL_ERROR "${package} lacks ${pattern}:\n${listing}")
    elseif(unwanted AND found)
      message(FATAL_ERROR "${package} holds ${found}")
    endif()
  endforeach()
endfunction()

# expect_field(PACKAGE FIELD WANT... [NOT UNWANTED...]): the control field matches every
# WANT pattern and no UNWANTED one.
function(expect_field package field)
  run("dpkg-deb -f" dpkg-deb -f ${WORK}/packages/${package}_${version}_${architecture}.deb ${field})
  set(unwanted FALSE)
  foreach(pattern IN LISTS ARGN)
    if(pattern STREQUAL "NOT")
      set(unwanted TRUE)
    elseif(NOT unwanted AND NOT output MATCHES "${pattern}")
      message(FATAL_ERROR "${package}'s ${field} is '${output}', without ${pattern}")
    elseif(unwanted AND output MATCHES "${pattern}")
      message(FATAL_ERROR "${package}'s ${field} is '${output}', with ${pattern}")
    endif()
  endforeach()
  set(output "${output}" PARENT_SCOPE)
endfunction()

set(synopses)
foreach(package IN LISTS packages)
  set(deb ${WORK}/packages/${package}_${version}_${architecture}.deb)
  run("dpkg-deb -c" dpkg-deb -c ${deb})
  expect_contents(${deb} "${output}" "usr/share/doc/${package}/copyright$"
    "usr/share/doc/${package}/changelog.gz$" "usr/share/doc/${package}/NEWS.md.gz$"
    ${${package}_files} NOT ${${package}_never} "usr/share/doc/.*/(NEWS.md|changelog)$")
  # A maintainer that names the project, and a synopsis of the package's own.
  expect_field(${package} Maintainer "^The textrec project \\(placeholder address\\) <[^ ]+@[^ ]+>\n$")
  expect_field(${package} Description "^[^\n]+\n ")
  string(REGEX REPLACE "\n.*" "" synopsis "${output}")
  if(synopsis IN_LIST synopses)
    message(FATAL_ERROR "${package} shares its synopsis '${synopsis}' with another package")
  endif()
  list(APPEND synopses "${synopsis}")
  # Only a library package has control files beyond control and md5sums, and no
  # maintainer script: the ldconfig trigger does the work of one.
  run("dpkg-deb -I" dpkg-deb -I ${deb})
  string(REGEX MATCHALL "[0-9]+ bytes, +[0-9]+ lines +[*]? *[a-z0-9]+" members "${output}")
  list(TRANSFORM members REPLACE ".* " "")
  if(package MATCHES "^libtextrec(-curve)?[0-9]")
    set(want control md5sums shlibs symbols triggers)
  else()
    set(want control md5sums)
  endif()
  list(SORT members)
  if(NOT members STREQUAL want)
    message(FATAL_ERROR "${package}'s control files are ${members}, not ${want}")
  endif()
endforeach()

# The dependencies: the development files and the tools on the shared libraries, never
# on each other.
if(SHARED)
  expect_field(libtextrec${major} Depends "libc6 \\(>= " "libstdc\\+\\+6" NOT "textrec")
  expect_field(libtextrec-curve${major} Depends "libtextrec${major} \\(= ${version}\\)" "libc6 \\(>= " NOT "textrec-tools")
  expect_field(libtextrec-dev Depends "libtextrec${major} \\(= ${version}\\)"
    "libtextrec-curve${major} \\(= ${version}\\)" NOT "textrec-tools")
  expect_field(textrec-tools Depends "libtextrec${major} \\(= ${version}\\)" "libtextrec-curve${major} \\(= ${version}\\)"
    "libc6 \\(>= " NOT "-dev")
else()
  expect_field(libtextrec-dev Depends NOT "textrec")
  expect_field(textrec-tools Depends "libc6 \\(>= " NOT "textrec")
endif()

expect_field(python3-textrec Depends "python3 \\(>= 3\\.[0-9]+~\\)" "python3 \\(<< 3\\.[0-9]+\\)" "python3-numpy"
  "libc6 \\(>= " "libstdc\\+\\+6" NOT "textrec")

foreach(component tools development)
  set(tarball ${WORK}/packages/textrec-${version}-Linux-${component}.tar.gz)
  run("listing ${tarball}" ${CMAKE_COMMAND} -E tar tzf ${tarball})
  if(component STREQUAL "tools")
    expect_contents(${tarball} "${output}" "/bin/knotcurve$" "/bin/textrec-batch$" NOT "/include/")
  else()
    expect_contents(${tarball} "${output}" "/include/textrec/textrec.h$" NOT "/bin/")
  endif()
endforeach()

find_program(LINTIAN lintian)
if(NOT LINTIAN)
  message(STATUS "SKIPPED lintian: it is not installed (Debian: apt-get install lintian)")
else()
  file(GLOB debs ${WORK}/packages/*.deb)
  run("lintian" ${LINTIAN} --pedantic --display-info --display-experimental ${debs})
  if(NOT output STREQUAL "")
    message(FATAL_ERROR "lintian --pedantic --display-info --display-experimental:\n${output}")
  endif()
  run("lintian" ${LINTIAN} --pedantic --display-info --display-experimental --show-overrides ${debs})
  message(STATUS "lintian: nothing to say; the overrides, with their reasons:\n${output}")
endif()

# Unpacked into a clean root: every package of the build.
set(root ${WORK}/root)
foreach(package IN LISTS packages)
  run("unpacking ${package}" dpkg-deb -x ${WORK}/packages/${package}_${version}_${architecture}.deb ${root})
endforeach()
file(GLOB pkgconfig_dir LIST_DIRECTORIES true ${root}/usr/lib/*/pkgconfig)
get_filename_component(libdir "${pkgconfig_dir}" DIRECTORY)

# No packaged binary has a run path; each shared library exports its public API alone,
# every symbol under the library's version (no detail:: member, no std:: template
# instance, no unique symbol), and matches its symbols file, symbol for symbol.
file(GLOB binaries ${root}/usr/bin/knotcurve ${root}/usr/bin/polydisperse ${libdir}/*.so.*.*)
foreach(binary IN LISTS binaries)
  run("readelf -d" readelf -d ${binary})
  if(output MATCHES "\\((RUNPATH|RPATH)\\)[^\n]*")
    message(FATAL_ERROR "${binary} has a run path: ${CMAKE_MATCH_0}")
  endif()
endforeach()
foreach(entry IN LISTS shared_libraries)
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 package)
  list(GET entry 1 file)
  string(TOUPPER "${file}" node)
  string(REGEX REPLACE "^LIB|\\.SO\\..*$" "" node "${node}")
  string(REPLACE "-" "_" node "${node}_${major}")
  run("nm -D" nm -D -C --defined-only --with-symbol-versions ${libdir}/${file})
  string(REGEX REPLACE "\n$" "" table "${output}")
  string(REPLACE "\n" ";" symbols "${table}")
  set(strays)
  foreach(symbol IN LISTS symbols)
    if(NOT symbol MATCHES "^[0-9a-f]+ [TVDRBW] ((typeinfo|typeinfo name|vtable) for )?textrec::[^ ]" AND
       NOT symbol MATCHES "^0+ A ${node}$")
      list(APPEND strays "${symbol}")
    elseif(symbol MATCHES "detail::|std::__detail" OR NOT symbol MATCHES "(@@${node}| A ${node})$")
      list(APPEND strays "${symbol}")
    endif()
  endforeach()
  if(strays)
    list(JOIN strays "\n  " listing)
    message(FATAL_ERROR "${file} exports more than its API under ${node}:\n  ${listing}")
  endif()
  set(scratch ${WORK}/symbols-${package})
  file(MAKE_DIRECTORY ${scratch}/debian)
  file(WRITE ${scratch}/debian/control "")
  execute_process(COMMAND dpkg-gensymbols -c4 -p${package} -v${version} -e${libdir}/${file}
                    -I${SOURCE_DIR}/cmake/debian/${package}.symbols -O${scratch}/found.symbols
                  WORKING_DIRECTORY ${scratch} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${file} and cmake/debian/${package}.symbols differ: a new symbol goes into the file "
            "with the version that brings it (cmake/debian/update-symbols, see CONTRIBUTING.md); a symbol gone "
            "needs a new soname:\n${out}${err}")
  endif()
endforeach()

set(ENV{LD_LIBRARY_PATH} ${libdir})
foreach(tool knotcurve polydisperse)
  expect_example_outputs(${root}/usr/bin ${tool} ${WORK}/run-${tool} "${tool} from the package")
endforeach()
run("plot-curve --help" ${root}/usr/bin/plot-curve --help)
file(MAKE_DIRECTORY ${WORK}/batch/one ${WORK}/batch/two)
file(COPY_FILE ${SOURCE_DIR}/examples/knotcurve/cd.data ${WORK}/batch/one/cd.data)
file(WRITE ${WORK}/batch/list "one\ntwo\n")
execute_process(COMMAND ${root}/usr/bin/textrec-batch --list=list --scheduler=local --state=state
                  -- ${root}/usr/bin/knotcurve --knot-intervals=4
                WORKING_DIRECTORY ${WORK}/batch RESULT_VARIABLE status ERROR_VARIABLE err)
file(READ ${WORK}/batch/state/failed failed)
if(NOT status EQUAL 1 OR NOT failed STREQUAL "two\n")
  message(FATAL_ERROR "textrec-batch from the package (${status}, failed '${failed}'): ${err}")
endif()
run("sourcing the completion through its links" bash -c
    "source ${root}/usr/share/bash-completion/completions/polydisperse && complete -p knotcurve polydisperse plot-curve textrec-batch")

# A consumer of the development package, with the shared library and, from a shared
# build, with the static one beside it.
set(targets textrec::textrec)
if(SHARED)
  list(APPEND targets textrec::textrec_static)
endif()
foreach(target IN LISTS targets)
  string(REPLACE "::" "-" name ${target})
  set(consumer ${WORK}/consumer-${name})
  run("configuring the consumer" ${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/consumer -B ${consumer} -G Ninja
      -DCMAKE_PREFIX_PATH=${root}/usr -DTEXTREC_TARGET=${target})
  run("building the consumer" ${CMAKE_COMMAND} --build ${consumer})
  file(MAKE_DIRECTORY ${WORK}/consume-${name})
  execute_process(COMMAND ${consumer}/consumer WORKING_DIRECTORY ${WORK}/consume-${name}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT out STREQUAL "round trip ok\n")
    message(FATAL_ERROR "the consumer of the development package with ${target} (${status}): ${out}${err}")
  endif()
  run("readelf -d" readelf -d ${consumer}/consumer)
  string(FIND "${output}" "[libtextrec.so.${major}]" needed)
  if(SHARED AND target STREQUAL "textrec::textrec" AND needed EQUAL -1)
    message(FATAL_ERROR "the consumer built with ${target} does not load libtextrec.so.${major}")
  elseif((NOT SHARED OR target STREQUAL "textrec::textrec_static") AND NOT needed EQUAL -1)
    message(FATAL_ERROR "the consumer built with ${target} loads libtextrec.so.${major}")
  endif()
endforeach()
# The Python module from the unpacked package, in a clean directory, by Debian's python3.
file(MAKE_DIRECTORY ${WORK}/python)
file(WRITE ${WORK}/python-check.py "import textrec\n"
     "curve = textrec.Curve([0.0, 1.0, 2.0], [0.0, 2.0, 4.0], method='pchip')\n"
     "print(textrec.__file__)\nprint(curve([0.5]).tolist())\n")
run("importing the module from the package" ${CMAKE_COMMAND} -E env
    PYTHONPATH=${root}/usr/lib/python3/dist-packages PYTHONDONTWRITEBYTECODE=1
    ${CMAKE_COMMAND} -E chdir ${WORK}/python /usr/bin/python3 ${WORK}/python-check.py)
# Every method follows a straight line exactly.
if(NOT output STREQUAL "${root}/usr/lib/python3/dist-packages/textrec/__init__.py\n[1.0]\n")
  message(FATAL_ERROR "the module from the package printed:\n${output}")
endif()
list(JOIN packages " " listing)
message(STATUS "packages: ${listing}")
