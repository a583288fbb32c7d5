#include "files/printable.h"

namespace vandrel {

std::string Printable(std::string_view text) {
    std::string shown(text);
    for (char& c : shown) {
        if (c < 0x20 || c > 0x7E) {
            c = '?';
        }
    }
    return shown;
}

}  // namespace vandrel
