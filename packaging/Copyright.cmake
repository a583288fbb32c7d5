# Writes the project's MIT licence as a machine-readable Debian copyright file, for each of the
# project's packages. Included with licence_file, package and copyright_file set, or run as
#   cmake -Dlicence_file=LICENSE -Dpackage=NAME -Dcopyright_file=OUT -P Copyright.cmake
file(READ "${licence_file}" licence)
if(NOT licence MATCHES "^MIT License\n+Copyright \\(c\\) ([^\n]+)\n+(.*[^\n])\n*$")
  message(FATAL_ERROR "${licence_file}: not the MIT licence with one copyright line")
endif()
set(holders "${CMAKE_MATCH_1}")
# Each line of the text indented by one space, and an empty line written as " .".
string(REPLACE "\n" "\n " text " ${CMAKE_MATCH_2}")
string(REGEX REPLACE "\n (\n|$)" "\n .\\1" text "${text}")
string(REGEX REPLACE "\n (\n|$)" "\n .\\1" text "${text}")
# Debian's name for the MIT licence in this wording is Expat.
file(WRITE "${copyright_file}"
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: ${package}\n"
     "\n"
     "Files: *\n"
     "Copyright: ${holders}\n"
     "License: Expat\n"
     "${text}\n")
