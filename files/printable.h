#pragma once

#include <string>
#include <string_view>

namespace vandrel {

// The text with every byte outside printable ASCII replaced by '?', safe to show on a terminal:
// names and contents of files come from anywhere.
std::string Printable(std::string_view text);

}  // namespace vandrel
