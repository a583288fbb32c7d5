# The game as a page, for the web build: vandrel-web/ holds index.html (from page.html) with
# index.js, index.wasm and index.data, which packs the two sounds at the root of the page's file
# system, where the game looks beside itself, and the icon and the licence;
# vandrel-VERSION-web.zip holds that folder's files at its top, as game sites want them, the
# thing to upload to one.
set(page_folder ${PROJECT_BINARY_DIR}/vandrel-web)
set_target_properties(vandrel PROPERTIES OUTPUT_NAME index SUFFIX .html
                                         RUNTIME_OUTPUT_DIRECTORY ${page_folder})
# CMake would take the $ of JavaScript names for its own; a response file keeps them.
set(page_options ${CMAKE_CURRENT_BINARY_DIR}/page-options.rsp)
# The meeting service a page plays online through when its address names none (?meet=URL).
set(VANDREL_MEET_URL "" CACHE STRING "The page's meeting service without ?meet= (ws:// or wss://)")
if(VANDREL_MEET_URL MATCHES "[\"\\]")
  message(FATAL_ERROR "VANDREL_MEET_URL: no quote or backslash in a URL")
endif()
set(page_meet ${CMAKE_CURRENT_BINARY_DIR}/page-meet.js)
file(WRITE ${page_meet} "Module.builtMeet = \"${VANDREL_MEET_URL}\";\n")
file(WRITE ${page_options}
     "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=$autoResumeAudioContext,$dynCall\n")
target_link_options(
  vandrel PRIVATE "SHELL:--shell-file ${CMAKE_CURRENT_SOURCE_DIR}/page.html"
  "SHELL:--preload-file ${PROJECT_SOURCE_DIR}/assets/hitwall.wav@/hitwall.wav"
  "SHELL:--preload-file ${PROJECT_SOURCE_DIR}/assets/bang.wav@/bang.wav"
  # A page, loaded asynchronously, that lives on after main; emcc's HTML minifier crashes.
  -sENVIRONMENT=web -sWASM_ASYNC_COMPILATION=1 -sEXIT_RUNTIME=0 -sMINIFY_HTML=0
  "SHELL:--pre-js ${page_meet}" "@${page_options}")
set_property(TARGET vandrel APPEND PROPERTY LINK_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/page.html
                                                         ${PROJECT_SOURCE_DIR}/assets/hitwall.wav
                                                         ${PROJECT_SOURCE_DIR}/assets/bang.wav)
set_property(TARGET vandrel APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/assets/vandrel.ico
                                                         ${PROJECT_SOURCE_DIR}/LICENSE)
set(page_zip ${PROJECT_BINARY_DIR}/vandrel-${PROJECT_VERSION}-web.zip)
add_custom_command(
  TARGET vandrel POST_BUILD
  # Where a browser looks for a page's icon when the page names none.
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/assets/vandrel.ico favicon.ico
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/LICENSE LICENSE
  COMMAND ${CMAKE_COMMAND} -E rm -f ${page_zip}
  COMMAND ${CMAKE_COMMAND} -E tar cf ${page_zip} --format=zip index.html index.js index.wasm
          index.data favicon.ico LICENSE
  WORKING_DIRECTORY ${page_folder}
  COMMENT "Packing vandrel-${PROJECT_VERSION}-web.zip"
  VERBATIM)
