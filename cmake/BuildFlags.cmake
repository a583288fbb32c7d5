# vandrel_build_flags: what every target of the project compiles and links with: the warnings,
# the hardening below and, with VANDREL_SANITIZE, AddressSanitizer and UndefinedBehaviorSanitizer,
# each in the spelling of the compiler at hand.
add_library(vandrel_build_flags INTERFACE)
if(MSVC)
  target_compile_options(vandrel_build_flags INTERFACE /W4)
else()
  target_compile_options(vandrel_build_flags INTERFACE -Wall -Wextra -Wpedantic)
endif()

if(VANDREL_SANITIZE)
  if(MSVC)
    # MSVC has AddressSanitizer only.
    target_compile_options(vandrel_build_flags INTERFACE /fsanitize=address)
  elseif(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    set(sanitize -fsanitize=address,undefined -fno-sanitize-recover=all)
    target_compile_options(vandrel_build_flags INTERFACE ${sanitize} -fno-omit-frame-pointer)
    target_link_options(vandrel_build_flags INTERFACE ${sanitize})
  else()
    message(FATAL_ERROR "VANDREL_SANITIZE: no sanitizer flags known for ${CMAKE_CXX_COMPILER_ID}")
  endif()
endif()

# Hardening, as Debian's dpkg-buildflags gives it with hardening=+all: PIE, the stack protector,
# fortified libc calls and full RELRO (relocations read-only after start-up, bound at start by
# -z now). Every build but the fortification, which needs the optimiser; a packager's own
# _FORTIFY_SOURCE in CXXFLAGS wins. Sanitizer builds check memory themselves.
# WebAssembly has neither a stack protector runtime nor ELF relocations to protect.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND NOT WIN32 AND NOT EMSCRIPTEN)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  include(CheckPIESupported)
  check_pie_supported()
  target_compile_options(vandrel_build_flags INTERFACE -fstack-protector-strong)
  if(NOT VANDREL_SANITIZE AND NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
    set(optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
    target_compile_options(vandrel_build_flags
                           INTERFACE "$<${optimised}:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  endif()
  if(NOT APPLE)
    target_link_options(vandrel_build_flags INTERFACE "LINKER:-z,relro,-z,now")
  endif()
endif()
