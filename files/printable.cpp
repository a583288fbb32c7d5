/*
 * Cuts the text first, then masks what is left byte by byte.
 */
#include "files/printable.h"

namespace vandrel {

std::string Printable(std::string_view text, std::size_t limit) {
    const bool cut = text.size() > limit;
    std::string shown(text.substr(0, limit));
    for (char& c : shown) {
        // Where char is signed, bytes from 0x80 up are negative and fail the first test.
        if (c < 0x20 || c > 0x7E) {
            c = '?';
        }
    }
    return cut ? shown + "..." : shown;
}

}  // namespace vandrel
