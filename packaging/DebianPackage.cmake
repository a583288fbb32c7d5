# Run by CPack on the staged tree just before it packs the .deb: what Debian wants in its own
# shape. A plain `cmake --install` keeps the tree as it is.
#  - The commands go to /usr/games, where Debian's games keep theirs: the game's link and the
#    replay driver. The link is relative, and ../lib/vandrel/vandrel names the same program from
#    there.
#  - The licence becomes a machine-readable copyright file in place of LICENSE.
#  - The Debian changelog is added as changelog.gz, the name for a native package (a version
#    without a Debian revision).
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(usr "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${usr}/share/doc/${CPACK_PACKAGE_NAME}")

file(MAKE_DIRECTORY "${usr}/games")
file(GLOB commands RELATIVE "${usr}/bin" "${usr}/bin/*")
foreach(command IN LISTS commands)
  file(RENAME "${usr}/bin/${command}" "${usr}/games/${command}")
endforeach()
file(REMOVE_RECURSE "${usr}/bin")

file(READ "${CPACK_RESOURCE_FILE_LICENSE}" licence)
if(NOT licence MATCHES "^MIT License\n+Copyright \\(c\\) ([^\n]+)\n+(.*[^\n])\n*$")
  message(FATAL_ERROR "${CPACK_RESOURCE_FILE_LICENSE}: not the MIT licence with one copyright line")
endif()
set(holders "${CMAKE_MATCH_1}")
# Each line of the text indented by one space, and an empty line written as " .".
string(REPLACE "\n" "\n " text " ${CMAKE_MATCH_2}")
string(REGEX REPLACE "\n (\n|$)" "\n .\\1" text "${text}")
string(REGEX REPLACE "\n (\n|$)" "\n .\\1" text "${text}")
# Debian's name for the MIT licence in this wording is Expat.
file(WRITE "${doc}/copyright"
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: ${CPACK_PACKAGE_NAME}\n"
     "\n"
     "Files: *\n"
     "Copyright: ${holders}\n"
     "License: Expat\n"
     "${text}\n")
file(REMOVE "${doc}/LICENSE")

find_program(GZIP_EXECUTABLE gzip REQUIRED)
# -n leaves out the name and time, so the same changelog always packs to the same bytes.
execute_process(COMMAND "${GZIP_EXECUTABLE}" -9nc
                INPUT_FILE "${CMAKE_CURRENT_LIST_DIR}/changelog"
                OUTPUT_FILE "${doc}/changelog.gz"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip of the changelog failed: ${status}")
endif()
