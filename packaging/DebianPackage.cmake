# Run by CPack on the staged tree just before it packs the .deb: what Debian wants in its own
# shape. A plain `cmake --install` keeps the tree as it is.
#  - The commands go to /usr/games, where Debian's games keep theirs: the game's link and the
#    replay driver. The link is relative, and ../lib/vandrel/vandrel names the same program from
#    there, as the driver's run path $ORIGIN/../lib/vandrel/online names the WebRTC library's
#    folder.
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

set(licence_file "${CPACK_RESOURCE_FILE_LICENSE}")
set(package "${CPACK_PACKAGE_NAME}")
set(copyright_file "${doc}/copyright")
include("${CMAKE_CURRENT_LIST_DIR}/Copyright.cmake")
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
