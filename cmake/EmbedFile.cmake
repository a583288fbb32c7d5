# Turns one file into a C++ source holding its bytes, so the game reads no picture at run time.
# Run as: cmake -DINPUT=file -DOUTPUT=file.cpp -DSYMBOL=name -P EmbedFile.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"#include <cstddef>\n#include <span>\n\nnamespace vandrel::embedded {\nnamespace {\nconst unsigned char data[${size}] = {\n${bytes}};\n}  // namespace\nextern const std::span<const unsigned char> ${SYMBOL}(data, ${size});\n}  // namespace vandrel::embedded\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
