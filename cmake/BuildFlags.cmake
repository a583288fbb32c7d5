# vandrel_build_flags: what every target of the project compiles and links with: the warnings
# and, with VANDREL_SANITIZE, AddressSanitizer and UndefinedBehaviorSanitizer, each in the
# spelling of the compiler at hand.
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
