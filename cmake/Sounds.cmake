# vandrel_sounds_beside(target [SOUND ...]): copies the game's sounds from assets/ (by default
# both cues) into the directory of target's program after each link, since the game reads them
# from beside its own program file.
function(vandrel_sounds_beside target)
  set(sounds ${ARGN})
  if(NOT sounds)
    set(sounds hitwall.wav bang.wav)
  endif()
  list(TRANSFORM sounds PREPEND "${PROJECT_SOURCE_DIR}/assets/")
  add_custom_command(
    TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${sounds} $<TARGET_FILE_DIR:${target}>
    VERBATIM)
endfunction()
