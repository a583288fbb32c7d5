# Online play's banner draws DejaVu Sans. On Linux the game opens Debian's fonts-dejavu-core at
# run time; the Windows game ships that same file beside itself, with its licence, which
# Debian's copyright file of the font holds.
set(banner_font_folder /usr/share/fonts/truetype/dejavu)
set(banner_font_licence_folder /usr/share/doc/fonts-dejavu-core)
if(WIN32 AND VANDREL_ONLINE)
  find_file(VANDREL_BANNER_FONT DejaVuSans.ttf PATHS ${banner_font_folder} NO_DEFAULT_PATH
            NO_CMAKE_FIND_ROOT_PATH REQUIRED DOC "DejaVu Sans, from Debian's fonts-dejavu-core")
  find_file(VANDREL_BANNER_FONT_LICENCE copyright PATHS ${banner_font_licence_folder}
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED DOC "DejaVu Sans's licence")
endif()
# The names they have beside the Windows game.
set(banner_font_name DejaVuSans.ttf)
set(banner_font_licence_name DejaVuSans-LICENSE.txt)

# vandrel_banner_font_beside(target): copies the font into the directory of target's program
# after each link, where the Windows game looks for it.
function(vandrel_banner_font_beside target)
  if(VANDREL_BANNER_FONT)
    add_custom_command(
      TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${VANDREL_BANNER_FONT}
              $<TARGET_FILE_DIR:${target}>/${banner_font_name}
      VERBATIM)
  endif()
endfunction()
