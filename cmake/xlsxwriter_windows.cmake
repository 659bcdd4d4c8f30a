# libxlsxwriter for the Windows build, from Debian's own source package:
# `apt-get source libxlsxwriter` into this build tree once (at configure
# time; it needs a deb-src entry, as .ci/run adds), then built as a static
# library with this project's mingw-w64 toolchain by ExternalProject, over
# zlib for mingw-w64 (Debian's libz-mingw-w64-dev). Nothing else is
# downloaded. GRADEBOOK_XLSXWRITER_SOURCE names sources already unpacked
# instead. Where there are none, the target gradebook_xlsxwriter is not
# made and gradebook-tool.exe is built without workbooks.

set(GRADEBOOK_XLSXWRITER_SOURCE "" CACHE PATH
    "libxlsxwriter's unpacked sources (empty: Debian's, fetched into the build tree)")
set(xlsxwriter_root ${CMAKE_BINARY_DIR}/libxlsxwriter)

set(xlsxwriter_source ${GRADEBOOK_XLSXWRITER_SOURCE})
if(NOT xlsxwriter_source)
  file(GLOB xlsxwriter_found ${xlsxwriter_root}/source/libxlsxwriter-*/CMakeLists.txt)
  find_program(GRADEBOOK_APT_GET apt-get)
  if(NOT xlsxwriter_found AND GRADEBOOK_APT_GET)
    message(STATUS "Fetching Debian's source package libxlsxwriter (apt-get source)")
    file(MAKE_DIRECTORY ${xlsxwriter_root}/source)
    execute_process(COMMAND ${GRADEBOOK_APT_GET} source libxlsxwriter
                    WORKING_DIRECTORY ${xlsxwriter_root}/source
                    RESULT_VARIABLE fetched OUTPUT_QUIET ERROR_VARIABLE fetch_errors)
    if(NOT fetched EQUAL 0)
      message(STATUS "apt-get source libxlsxwriter failed: ${fetch_errors}")
    endif()
    file(GLOB xlsxwriter_found ${xlsxwriter_root}/source/libxlsxwriter-*/CMakeLists.txt)
  endif()
  if(xlsxwriter_found)
    list(GET xlsxwriter_found 0 xlsxwriter_found)
    get_filename_component(xlsxwriter_source ${xlsxwriter_found} DIRECTORY)
  endif()
endif()

# zlib for mingw-w64, linked statically: the programs need no DLL beyond
# Windows' own.
find_library(GRADEBOOK_MINGW_ZLIB NAMES libz.a)
find_path(GRADEBOOK_MINGW_ZLIB_INCLUDE zlib.h)

if(NOT xlsxwriter_source OR NOT EXISTS ${xlsxwriter_source}/CMakeLists.txt)
  message(STATUS "No sources of libxlsxwriter (a deb-src entry for apt-get source, and "
                 "package dpkg-dev, or GRADEBOOK_XLSXWRITER_SOURCE)")
elseif(NOT GRADEBOOK_MINGW_ZLIB OR NOT GRADEBOOK_MINGW_ZLIB_INCLUDE)
  message(STATUS "No zlib for mingw-w64 (package libz-mingw-w64-dev)")
else()
  include(ExternalProject)
  set(xlsxwriter_install ${xlsxwriter_root}/install)
  set(xlsxwriter_library ${xlsxwriter_install}/lib/libxlsxwriter.a)
  ExternalProject_Add(libxlsxwriter_windows
    SOURCE_DIR ${xlsxwriter_source}
    BINARY_DIR ${xlsxwriter_root}/build
    INSTALL_DIR ${xlsxwriter_install}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
               -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF
               -DBUILD_SHARED_LIBS=OFF -DCMAKE_INSTALL_PREFIX=<INSTALL_DIR>
               -DCMAKE_INSTALL_LIBDIR=lib
               -DZLIB_LIBRARY=${GRADEBOOK_MINGW_ZLIB}
               -DZLIB_INCLUDE_DIR=${GRADEBOOK_MINGW_ZLIB_INCLUDE}
    BUILD_BYPRODUCTS ${xlsxwriter_library})
  # The include folder must exist when the project is configured.
  file(MAKE_DIRECTORY ${xlsxwriter_install}/include)
  add_library(gradebook_xlsxwriter STATIC IMPORTED GLOBAL)
  set_target_properties(gradebook_xlsxwriter PROPERTIES
    IMPORTED_LOCATION ${xlsxwriter_library}
    INTERFACE_INCLUDE_DIRECTORIES ${xlsxwriter_install}/include
    INTERFACE_LINK_LIBRARIES ${GRADEBOOK_MINGW_ZLIB})
  add_dependencies(gradebook_xlsxwriter libxlsxwriter_windows)
endif()
