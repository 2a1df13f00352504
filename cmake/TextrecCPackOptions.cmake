# SPDX-License-Identifier: MIT
# Read by cpack for each generator (CPACK_PROJECT_CONFIG_FILE).

# Every file of the packages, and the packages themselves, are dated by the newest entry
# of NEWS.md unless the environment says otherwise (TextrecPackaging.cmake).
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${CPACK_TEXTREC_SOURCE_DATE_EPOCH})
endif()

if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  # A library package depends on what its library needs, as dpkg-shlibdeps finds it (a
  # library of this build it needs is the package's component dependency instead), and
  # declares its symbols as dpkg-gensymbols finds them in the library against the
  # project's symbols file, which lists them by their C++ names.
  foreach(component IN LISTS CPACK_TEXTREC_LIBRARY_COMPONENTS)
    file(READ ${CPACK_TEXTREC_PACKAGE_DIR}/${component}-library.txt library)
    set(scratch ${CPACK_TEXTREC_PACKAGE_DIR}/shlibdeps-${component})
    file(REMOVE_RECURSE ${scratch})
    file(MAKE_DIRECTORY ${scratch}/debian)
    file(WRITE ${scratch}/debian/control "")
    get_filename_component(library_dir ${library} DIRECTORY)
    set(search_dirs)
    foreach(other IN LISTS CPACK_TEXTREC_LIBRARY_COMPONENTS)
      file(READ ${CPACK_TEXTREC_PACKAGE_DIR}/${other}-library.txt other_library)
      get_filename_component(other_dir ${other_library} DIRECTORY)
      list(APPEND search_dirs -l${other_dir})
    endforeach()
    execute_process(COMMAND dpkg-shlibdeps ${search_dirs} --ignore-missing-info -O ${library}
                    WORKING_DIRECTORY ${scratch} RESULT_VARIABLE status OUTPUT_VARIABLE depends
                    ERROR_VARIABLE errors OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT status EQUAL 0 OR NOT depends MATCHES "^shlibs:Depends=(.+)$")
      message(FATAL_ERROR "dpkg-shlibdeps found no dependencies of ${library} (${status}):\n${depends}${errors}")
    endif()
    string(TOUPPER ${component} upper)
    set(CPACK_DEBIAN_${upper}_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")

    set(package ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
    execute_process(COMMAND dpkg-gensymbols -p${package} -v${CPACK_PACKAGE_VERSION} -e${library} -c1
                      -I${CPACK_TEXTREC_SYMBOLS_DIR}/${package}.symbols
                      -O${CPACK_TEXTREC_PACKAGE_DIR}/${package}/control/symbols
                    WORKING_DIRECTORY ${scratch} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "dpkg-gensymbols: ${library} lacks symbols that "
              "${CPACK_TEXTREC_SYMBOLS_DIR}/${package}.symbols lists (${status}):\n${out}${errors}")
    endif()
  endforeach()
endif()
