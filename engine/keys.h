#pragma once

#include <cstdint>

namespace vandrel {

// Key codes the match understands: the 16-bit virtual-key codes of the classic desktop
// keyboard, where a letter key's code is the upper-case letter it types.
using KeyCode = std::uint16_t;

namespace key {
inline constexpr KeyCode Return = 13;
inline constexpr KeyCode Left = 37;
inline constexpr KeyCode Up = 38;
inline constexpr KeyCode Right = 39;
inline constexpr KeyCode Down = 40;
inline constexpr KeyCode A = 65;
inline constexpr KeyCode D = 68;
inline constexpr KeyCode S = 83;
inline constexpr KeyCode W = 87;
}  // namespace key

}  // namespace vandrel
