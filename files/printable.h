#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vandrel {

// The text with every byte outside printable ASCII replaced by '?', safe to show on a terminal:
// names and contents of files come from anywhere. Past `limit` bytes it is cut, and the cut
// marked "...".
std::string Printable(std::string_view text, std::size_t limit = std::string_view::npos);

// How much of a value from the user a message quotes: enough to tell which one it was.
inline constexpr std::size_t QuotedBytes = 40;

}  // namespace vandrel
