# minizip's unzip and expat for the Windows build, which import needs to
# read xlsx workbooks, from Debian's own source packages: `apt-get source
# minizip` and `apt-get source expat` into this build tree once (at
# configure time; they need a deb-src entry, as .ci/run adds; where the
# plain name fails, as when the index names a newer security update than
# the mirror holds, the name with the release's codename is tried). minizip's
# unzip.c and ioapi.c are compiled here, over zlib for mingw-w64 (Debian's
# libz-mingw-w64-dev); expat is built as a static library with this
# project's mingw-w64 toolchain by ExternalProject. Nothing else is
# downloaded. GRADEBOOK_MINIZIP_SOURCE and GRADEBOOK_EXPAT_SOURCE name
# sources already unpacked instead. Both are linked statically: the
# programs need no DLL beyond Windows' own.

# minizip is C, compiled with the project's C compiler for mingw-w64.
enable_language(C)

set(GRADEBOOK_MINIZIP_SOURCE "" CACHE PATH
    "minizip's unpacked sources (empty: Debian's, fetched into the build tree)")
set(GRADEBOOK_EXPAT_SOURCE "" CACHE PATH
    "expat's unpacked sources (empty: Debian's, fetched into the build tree)")
set(readers_root ${CMAKE_BINARY_DIR}/xlsx-readers)
find_program(GRADEBOOK_APT_GET apt-get)

# The folder of `file` in the unpacked Debian source package `package`,
# fetched into the build tree when it is not there yet; "" when none.
function(gradebook_debian_source package file result)
  set(root ${readers_root}/${package})
  file(GLOB found ${root}/${package}-*/${file})
  if(NOT found AND GRADEBOOK_APT_GET)
    file(MAKE_DIRECTORY ${root})
    file(STRINGS /etc/os-release codename REGEX "^VERSION_CODENAME=")
    string(REPLACE "VERSION_CODENAME=" "" codename "${codename}")
    foreach(name ${package} ${package}/${codename})
      message(STATUS "Fetching Debian's source package ${name} (apt-get source)")
      execute_process(COMMAND ${GRADEBOOK_APT_GET} source ${name} WORKING_DIRECTORY ${root}
                      RESULT_VARIABLE fetched OUTPUT_QUIET ERROR_VARIABLE fetch_errors)
      file(GLOB found ${root}/${package}-*/${file})
      if(found)
        break()
      endif()
      message(STATUS "apt-get source ${name} failed: ${fetch_errors}")
    endforeach()
  endif()
  set(folder "")
  if(found)
    list(GET found 0 found)
    get_filename_component(folder ${found} DIRECTORY)
  endif()
  set(${result} ${folder} PARENT_SCOPE)
endfunction()

set(minizip_source ${GRADEBOOK_MINIZIP_SOURCE})
if(NOT minizip_source)
  gradebook_debian_source(minizip unzip.c minizip_source)
endif()
set(expat_source ${GRADEBOOK_EXPAT_SOURCE})
if(NOT expat_source)
  gradebook_debian_source(expat expat/CMakeLists.txt expat_source)
elseif(EXISTS ${expat_source}/expat/CMakeLists.txt)
  set(expat_source ${expat_source}/expat)
endif()

find_library(GRADEBOOK_MINGW_ZLIB NAMES libz.a)
find_path(GRADEBOOK_MINGW_ZLIB_INCLUDE zlib.h)
if(NOT minizip_source OR NOT EXISTS ${minizip_source}/unzip.c OR NOT expat_source OR
   NOT EXISTS ${expat_source}/CMakeLists.txt)
  message(FATAL_ERROR "No sources of minizip and expat for the Windows build (a deb-src entry "
                      "for apt-get source, and package dpkg-dev, or GRADEBOOK_MINIZIP_SOURCE and "
                      "GRADEBOOK_EXPAT_SOURCE)")
endif()
if(NOT GRADEBOOK_MINGW_ZLIB OR NOT GRADEBOOK_MINGW_ZLIB_INCLUDE)
  message(FATAL_ERROR "No zlib for mingw-w64 (package libz-mingw-w64-dev)")
endif()

add_library(gradebook_minizip STATIC ${minizip_source}/unzip.c ${minizip_source}/ioapi.c)
target_include_directories(gradebook_minizip SYSTEM PUBLIC ${minizip_source}
                           ${GRADEBOOK_MINGW_ZLIB_INCLUDE})
target_link_libraries(gradebook_minizip PUBLIC ${GRADEBOOK_MINGW_ZLIB})

include(ExternalProject)
set(expat_install ${readers_root}/expat-install)
set(expat_library ${expat_install}/lib/libexpat.a)
ExternalProject_Add(expat_windows
  SOURCE_DIR ${expat_source}
  BINARY_DIR ${readers_root}/expat-build
  INSTALL_DIR ${expat_install}
  # Debian's security patches test `XML_DTD == 1`, as its autotools build
  # defines it; the CMake build's configuration header defines it empty.
  PATCH_COMMAND sed -i "s/^#cmakedefine XML_DTD$/#cmakedefine XML_DTD 1/"
                <SOURCE_DIR>/expat_config.h.cmake
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
             -DCMAKE_BUILD_TYPE=Release -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF
             -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF
             -DEXPAT_BUILD_PKGCONFIG=OFF -DCMAKE_INSTALL_PREFIX=<INSTALL_DIR>
             -DCMAKE_INSTALL_LIBDIR=lib
  BUILD_BYPRODUCTS ${expat_library})
# The include folder must exist when the project is configured.
file(MAKE_DIRECTORY ${expat_install}/include)
add_library(gradebook_expat STATIC IMPORTED GLOBAL)
set_target_properties(gradebook_expat PROPERTIES
  IMPORTED_LOCATION ${expat_library}
  INTERFACE_INCLUDE_DIRECTORIES ${expat_install}/include
  INTERFACE_COMPILE_DEFINITIONS XML_STATIC)
add_dependencies(gradebook_expat expat_windows)
