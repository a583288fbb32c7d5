// Any bytes at all as a packet from the other side: the decoder must neither crash, nor read
// out of bounds, nor allocate, and whatever it takes must be exactly what the encoder writes
// for the message it made of them, so that no two byte strings mean the same message.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "online/protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto decoded = vandrel::online::Decode({data, size});
    if (const auto* message = std::get_if<vandrel::online::Message>(&decoded)) {
        vandrel::online::Bytes again;
        vandrel::online::Encode(*message, again);
        if (again.size != size || std::memcmp(again.data.data(), data, size) != 0) {
            std::abort();
        }
    } else if (size <= vandrel::online::MaxPacketBytes &&
               std::get<vandrel::online::Drop>(decoded) != vandrel::online::Drop::Malformed) {
        std::abort();  // the decoder itself finds nothing but malformed and oversized packets
    }
    return 0;
}
