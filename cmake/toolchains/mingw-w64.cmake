# Cross-building for 64-bit Windows with Debian's mingw-w64. The libraries come from
# VANDREL_PORTS_PREFIX, where ports/deps.sh builds them static from Debian's sources, so each
# program is one .exe that needs only the DLLs of Windows itself. Programs run under wine, in a
# wine prefix of the build's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(mingw_triple x86_64-w64-mingw32)
# The posix thread model: its C++ library has std::thread and std::mutex.
set(CMAKE_C_COMPILER ${mingw_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triple}-windres)

set(VANDREL_PORTS_PREFIX "" CACHE PATH "Where ports/deps.sh installed the libraries for Windows")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VANDREL_PORTS_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triple} ${VANDREL_PORTS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# libpng's and SDL_image's builds look for zlib by name, which finds libz.a only when told.
set(ZLIB_ROOT ${VANDREL_PORTS_PREFIX})

# The C and C++ runtimes and winpthread go into each program.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

find_program(VANDREL_WINE NAMES wine)
if(VANDREL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env WINEPREFIX=${CMAKE_BINARY_DIR}/wine
                                    WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= ${VANDREL_WINE})
endif()

# Unit tests are listed when ctest runs, not when they are linked, so a build runs no program.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
