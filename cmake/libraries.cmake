# The image libraries, each as one target of ours that carries its own include directories and
# dependencies: mirval::png (libpng with zlib), mirval::gif (giflib, when found) and mirval::sixel
# (libsixel, when found and MIRVAL_SIXEL is on). MIRVAL_HAVE_RECORDING and MIRVAL_HAVE_SIXEL say
# which of the optional two there are.
#
# MIRVAL_STATIC_LIBS (ON by default) links their archives into the programs: loading them as
# shared libraries at start would cost every run more than its own work (libsixel alone more than
# half a millisecond). It is one explicit choice, not a guess from what happens to be
# installed: when it is ON and an archive is missing, configuring stops, so that a tree links the
# same on every machine. Debian's -dev packages hold the archives; OFF links the shared libraries.
option(MIRVAL_STATIC_LIBS "Link libpng, zlib, giflib and libsixel statically" ON)
option(MIRVAL_SIXEL "Encode sixel graphics with libsixel when it is found" ON)

# mirval_image_library(TARGET SHARED target ARCHIVES names... [HINTS dirs...]
#                      [INCLUDES dirs...] [DEPENDS libraries...]): TARGET links the archive and
# DEPENDS when MIRVAL_STATIC_LIBS is on, else the SHARED imported target.
function(mirval_image_library target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SHARED" "ARCHIVES;HINTS;INCLUDES;DEPENDS")
  if(NOT MIRVAL_STATIC_LIBS)
    add_library(${target} INTERFACE IMPORTED)
    set_target_properties(${target} PROPERTIES INTERFACE_LINK_LIBRARIES ${arg_SHARED})
    return()
  endif()
  string(REPLACE "mirval::" "MIRVAL_" name ${target})
  string(TOUPPER ${name} name)
  find_library(${name}_ARCHIVE NAMES ${arg_ARCHIVES} HINTS ${arg_HINTS})
  mark_as_advanced(${name}_ARCHIVE)
  if(NOT ${name}_ARCHIVE)
    message(FATAL_ERROR "MIRVAL_STATIC_LIBS is on, but none of ${arg_ARCHIVES} is installed: "
                        "install the library's development package, or configure with "
                        "-DMIRVAL_STATIC_LIBS=OFF to link the shared library")
  endif()
  add_library(${target} STATIC IMPORTED)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${${name}_ARCHIVE}
                        INTERFACE_INCLUDE_DIRECTORIES "${arg_INCLUDES}"
                        INTERFACE_LINK_LIBRARIES "${arg_DEPENDS}")
endfunction()

find_package(PNG REQUIRED)
mirval_image_library(mirval::zlib SHARED ZLIB::ZLIB ARCHIVES libz.a INCLUDES ${ZLIB_INCLUDE_DIRS})
mirval_image_library(mirval::png SHARED PNG::PNG ARCHIVES libpng16.a libpng.a
                     INCLUDES ${PNG_INCLUDE_DIRS} DEPENDS mirval::zlib m)

# The recording (MIRVAL_RECORD) writes GIFs with giflib; without it the setting is refused at start.
find_package(GIF QUIET)
set(MIRVAL_HAVE_RECORDING OFF)
if(GIF_FOUND)
  mirval_image_library(mirval::gif SHARED GIF::GIF ARCHIVES libgif.a INCLUDES ${GIF_INCLUDE_DIRS})
  set(MIRVAL_HAVE_RECORDING ON)
else()
  message(STATUS "giflib not found: the recording (MIRVAL_RECORD) is not built")
endif()

# Sixel graphics are encoded by libsixel; without it MIRVAL_TERMINAL_GRAPHICS=sixel (and a sixel
# terminal in auto) shows the raster in half-block cells.
set(MIRVAL_HAVE_SIXEL OFF)
if(MIRVAL_SIXEL)
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(SIXEL QUIET IMPORTED_TARGET libsixel)
  endif()
  if(SIXEL_FOUND)
    # What the archive needs besides itself, as its pkg-config file says.
    set(sixel_dependencies ${SIXEL_STATIC_LIBRARIES})
    list(REMOVE_ITEM sixel_dependencies sixel)
    mirval_image_library(mirval::sixel SHARED PkgConfig::SIXEL ARCHIVES libsixel.a
                         HINTS ${SIXEL_LIBRARY_DIRS} INCLUDES ${SIXEL_INCLUDE_DIRS}
                         DEPENDS ${sixel_dependencies})
    set(MIRVAL_HAVE_SIXEL ON)
  else()
    message(STATUS "libsixel not found: sixel terminals show the raster in half-block cells")
  endif()
else()
  message(STATUS "MIRVAL_SIXEL is off: sixel terminals show the raster in half-block cells")
endif()
