# Cross-building for the web with Debian's emscripten, on top of its own CMake platform. The
# libraries come from VANDREL_PORTS_PREFIX, where ports/deps.sh builds them from Debian's
# sources, without threads. Programs that are not the page run under node.
find_program(VANDREL_EM_CONFIG em-config REQUIRED)
execute_process(COMMAND ${VANDREL_EM_CONFIG} EMSCRIPTEN_ROOT OUTPUT_VARIABLE emscripten_root
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
include(${emscripten_root}/cmake/Modules/Platform/Emscripten.cmake)

set(VANDREL_PORTS_PREFIX "" CACHE PATH "Where ports/deps.sh installed the libraries for the web")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VANDREL_PORTS_PREFIX)
# First, before emscripten's own sysroot, whose SDL2 package asks for emscripten's SDL port.
list(PREPEND CMAKE_FIND_ROOT_PATH ${VANDREL_PORTS_PREFIX})
set(ZLIB_ROOT ${VANDREL_PORTS_PREFIX})

# emcc's JavaScript passes need the acorn parser, which Debian keeps where only Debian's own
# node looks by default.
set(ENV{NODE_PATH} /usr/share/nodejs)
foreach(language C CXX)
  set(CMAKE_${language}_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
endforeach()

# Exceptions are thrown and caught as on the other targets (emcc's default aborts at a throw).
set(CMAKE_C_FLAGS_INIT -fexceptions)
set(CMAKE_CXX_FLAGS_INIT -fexceptions)
# Programs are made for node, the page sets its own: they end with their own exit status, and
# their code is compiled before main runs, since this emcc's asynchronous loading asks node's
# fetch for a file name, which it refuses.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fexceptions -sENVIRONMENT=node -sEXIT_RUNTIME=1 \
-sWASM_ASYNC_COMPILATION=0 -sALLOW_MEMORY_GROWTH=1")

# Unit tests are listed when ctest runs, not when they are linked, so a build runs no program.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
