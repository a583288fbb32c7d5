# vandrel_embed(target FILE:SYMBOL ...): builds each file of assets/ into target as a byte array,
# vandrel::embedded::SYMBOL (a std::span<const unsigned char>), made again when the file changes.
function(vandrel_embed target)
  foreach(asset IN LISTS ARGN)
    string(REPLACE ":" ";" parts "${asset}")
    list(GET parts 0 file)
    list(GET parts 1 symbol)
    set(input "${PROJECT_SOURCE_DIR}/assets/${file}")
    set(output "${CMAKE_CURRENT_BINARY_DIR}/embedded/${target}/${symbol}.cpp")
    set(script "${PROJECT_SOURCE_DIR}/cmake/EmbedFile.cmake")
    add_custom_command(
      OUTPUT "${output}"
      COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DSYMBOL=${symbol}
              -P ${script}
      DEPENDS "${input}" "${script}"
      COMMENT "Embedding ${file} for ${target}"
      VERBATIM)
    target_sources(${target} PRIVATE "${output}")
  endforeach()
endfunction()
