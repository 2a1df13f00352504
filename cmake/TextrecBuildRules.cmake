# SPDX-License-Identifier: MIT
# The rules every target of this project is compiled under, wherever the project is
# built (top level or inside another project).

# The warnings the project's own code is held to (CMAKE_COMPILE_WARNING_AS_ERROR, which
# the presets set, makes them errors). Linked only inside the build tree: an installed
# package never hands them to a consumer.
add_library(textrec_warnings INTERFACE)
target_compile_options(textrec_warnings INTERFACE -Wall -Wextra -Wconversion -Wshadow -Wpedantic)

# Correctness, not taste: every result is single precision in a fixed order of
# operations, so no contraction into fused multiply-add and no value-changing
# optimisation. Diagnostics name the calling place relative to the source tree, and no
# binary or its debug information names the source or the build directory, so builds
# in different directories are identical.
set(TEXTREC_CODE_RULES -ffp-contract=off -fno-fast-math
  -ffile-prefix-map=${PROJECT_SOURCE_DIR}/= -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)

function(textrec_build_rules)
  foreach(target IN LISTS ARGN)
    target_compile_options(${target} PRIVATE ${TEXTREC_CODE_RULES})
    target_link_libraries(${target} PRIVATE $<BUILD_INTERFACE:textrec_warnings>)
  endforeach()
endfunction()

# The same rules for every target defined from here on in the calling directory and
# the directories it adds later (tests, benchmarks).
function(textrec_directory_build_rules)
  add_compile_options(${TEXTREC_CODE_RULES})
  link_libraries($<BUILD_INTERFACE:textrec_warnings>)
endfunction()

# A distribution's build: the compiler and linker flags dpkg-buildflags gives, with every
# hardening feature (DEB_BUILD_MAINT_OPTIONS=hardening=+all unless the environment
# chooses), before the project's own. Its -ffile-prefix-map is left out: the rules above
# map the source and the build directory themselves, relative to the source tree, which
# the tools' diagnostics name.
option(TEXTREC_DPKG_BUILDFLAGS "Compile and link with the flags of dpkg-buildflags (Debian packages)" OFF)
if(TEXTREC_DPKG_BUILDFLAGS)
  set(maintainer_options "$ENV{DEB_BUILD_MAINT_OPTIONS}")
  if(maintainer_options STREQUAL "")
    set(maintainer_options hardening=+all)
  endif()
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=${maintainer_options}
                      dpkg-buildflags --get ${kind}
                    RESULT_VARIABLE status OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "TEXTREC_DPKG_BUILDFLAGS needs dpkg-buildflags (Debian: dpkg-dev)")
    endif()
    string(REGEX REPLACE "(^| )-f(file|debug|macro)-prefix-map=[^ ]*" "" dpkg_${kind} "${flags}")
  endforeach()
  string(PREPEND CMAKE_CXX_FLAGS "${dpkg_CPPFLAGS} ${dpkg_CXXFLAGS} ")
  string(PREPEND CMAKE_EXE_LINKER_FLAGS "${dpkg_LDFLAGS} ")
  string(PREPEND CMAKE_SHARED_LINKER_FLAGS "${dpkg_LDFLAGS} ")
  string(PREPEND CMAKE_MODULE_LINKER_FLAGS "${dpkg_LDFLAGS} ")
endif()
