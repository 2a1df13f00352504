# SPDX-License-Identifier: MIT
# Install rules: the libraries with their public headers, a CMake package
# (find_package(textrec CONFIG) gives textrec::textrec and the curve library
# textrec::curve) in the install and in the build tree, a pkg-config file, the
# record-format manual page, and the tools with their manual pages, the curve plot and
# the shell completion when built. Each install component is one Debian package
# (cmake/TextrecPackaging.cmake): "library" and "curve_library" (each shared library),
# "development" (everything for building against the libraries, the static libraries of
# a shared build too) and "tools" (the tools and what comes with them).
include(CMakePackageConfigHelpers)

set(TEXTREC_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/textrec)

install(TARGETS textrec_library EXPORT textrecTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development)
install(TARGETS curve_library EXPORT textrecTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT curve_library NAMELINK_COMPONENT development)
if(TEXTREC_LIBRARY_TYPE STREQUAL "SHARED")
  install(TARGETS textrec_internal curve_static_library EXPORT textrecTargets
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/textrec/include/textrec ${PROJECT_SOURCE_DIR}/curve/include/textrec
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development FILES_MATCHING PATTERN "*.h")
install(EXPORT textrecTargets NAMESPACE textrec:: DESTINATION ${TEXTREC_CMAKE_DIR} COMPONENT development)
# The build tree is a package too: textrec_DIR=<build dir> finds the library built there.
export(EXPORT textrecTargets NAMESPACE textrec:: FILE ${PROJECT_BINARY_DIR}/textrecTargets.cmake)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/textrecConfig.cmake.in
  ${PROJECT_BINARY_DIR}/textrecConfig.cmake INSTALL_DESTINATION ${TEXTREC_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/textrecConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/textrecConfig.cmake ${PROJECT_BINARY_DIR}/textrecConfigVersion.cmake
        DESTINATION ${TEXTREC_CMAKE_DIR} COMPONENT development)

# The .pc file finds the prefix from its own place, so `cmake --install --prefix`
# may choose any prefix after the build.
file(RELATIVE_PATH TEXTREC_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${PROJECT_SOURCE_DIR}/cmake/textrec.pc.in ${PROJECT_BINARY_DIR}/textrec.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/textrec.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT development)

# Manual pages are installed compressed, as Debian has them, without a time stamp.
function(textrec_install_manual_page page component)
  set(compressed ${PROJECT_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND gzip -9n < ${PROJECT_SOURCE_DIR}/man/${page} > ${compressed}
    DEPENDS ${PROJECT_SOURCE_DIR}/man/${page} VERBATIM)
  string(REPLACE "." "_" target manual_page_${page})
  add_custom_target(${target} ALL DEPENDS ${compressed})
  string(REGEX REPLACE ".*\\." "" section ${page})
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
endfunction()
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/man)

textrec_install_manual_page(textrec.5 development)

if(TEXTREC_BUILD_TOOLS)
  install(TARGETS knotcurve polydisperse RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  install(PROGRAMS ${PROJECT_SOURCE_DIR}/tools/plot-curve ${PROJECT_SOURCE_DIR}/tools/textrec-batch
          DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  foreach(page knotcurve.1 polydisperse.1 plot-curve.1 textrec-batch.1)
    textrec_install_manual_page(${page} tools)
  endforeach()
  # bash loads a command's completion from the file of the command's name: the one file
  # under the name knotcurve, and a link to it under each other name.
  set(completions ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
  install(FILES ${PROJECT_SOURCE_DIR}/completion/textrec-tools.bash RENAME knotcurve
          DESTINATION ${completions} COMPONENT tools)
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/completion)
  foreach(command polydisperse plot-curve textrec-batch)
    file(CREATE_LINK knotcurve ${PROJECT_BINARY_DIR}/completion/${command} SYMBOLIC)
    install(FILES ${PROJECT_BINARY_DIR}/completion/${command} DESTINATION ${completions} COMPONENT tools)
  endforeach()
endif()
