#pragma once

#include <cstdint>

namespace vandrel::online {

// The random numbers of an online match: one generator that both sides seed alike from both
// handshake nonces, so that neither player chooses where the blocks start. Its position is
// part of the saved state, so going back to a confirmed tick takes the draws back too.
class StartDraws {
  public:
    StartDraws(std::uint64_t hostNonce, std::uint64_t joinNonce);

    // Uniform on [0, 1), never 1: 24 random bits make an exact float.
    float Next();

    std::uint64_t Position() const { return position_; }
    void Seek(std::uint64_t position) { position_ = position; }

  private:
    std::uint64_t position_;
};

}  // namespace vandrel::online
