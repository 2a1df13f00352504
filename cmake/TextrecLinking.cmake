# SPDX-License-Identifier: MIT
# How the project's programs find the library: the tools link the shipped library and
# find a shared one after install through a run path relative to themselves, unless it
# is installed where the system looks anyway; the test programs link a static copy.

# Marks every target of the test, fuzz and benchmark directories (tests/, */tests/,
# testsupport/, */fuzz/, */bench/) below `directory` as a program that links the
# internal static library in place of a shared textrec.
function(textrec_link_internals directory)
  file(RELATIVE_PATH place ${PROJECT_SOURCE_DIR} ${directory})
  if(place MATCHES "(^|/)(tests|testsupport|fuzz|bench)(/|$)")
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        set_target_properties(${target} PROPERTIES TEXTREC_INTERNALS ON)
      endif()
    endforeach()
  endif()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    textrec_link_internals(${subdirectory})
  endforeach()
endfunction()

# textrec_export_only_api(TARGET VERSION): a shared TARGET exports its public API alone,
# every symbol under the symbol version VERSION (a linker version script made from
# cmake/textrec-api.map.in), whatever else its objects hold.
function(textrec_export_only_api target version)
  if(TEXTREC_LIBRARY_TYPE STREQUAL "SHARED" AND NOT APPLE)
    set(TEXTREC_SYMBOL_VERSION ${version})
    set(map ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/textrec-api.map.in ${map} @ONLY)
    target_link_options(${target} PRIVATE "LINKER:--version-script=${map}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
  endif()
endfunction()

# The library is static unless the builder asks for a shared one.
set(TEXTREC_LIBRARY_TYPE STATIC)
if(TEXTREC_SHARED OR (TEXTREC_SHARED STREQUAL "" AND BUILD_SHARED_LIBS))
  set(TEXTREC_LIBRARY_TYPE SHARED)
endif()

if(TEXTREC_LIBRARY_TYPE STREQUAL "SHARED" AND NOT DEFINED CMAKE_INSTALL_RPATH AND NOT APPLE)
  set(libdir ${CMAKE_INSTALL_FULL_LIBDIR})
  if(NOT libdir IN_LIST CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES AND NOT libdir MATCHES "^/usr/lib(64)?$")
    file(RELATIVE_PATH bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${libdir})
    set(CMAKE_INSTALL_RPATH "$ORIGIN/${bin_to_lib}")
  endif()
  unset(libdir)
endif()
