#pragma once

#include <string_view>

namespace vandrel::replay {

// Where a session's printed lines go. Write gets whole lines, each with its end of line.
class Output {
  public:
    virtual ~Output() = default;
    virtual void Write(std::string_view lines) = 0;
};

}  // namespace vandrel::replay
