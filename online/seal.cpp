/*
 * Agrees session keys through libsodium's key exchange and seals messages with ChaCha20-Poly1305.
 * A sealed message is an eight-byte counter in the clear, then the ciphertext with its tag. Close
 * counts up for its channel and encrypts; Open checks the counter against the channel's window,
 * decrypts, and only then records it. The two sides must take opposite roles in Agree, so that
 * one's send key is the other's receive key.
 */
#include "online/seal.h"

#include <sodium.h>

#include <stdexcept>

namespace vandrel::online {

namespace {

// The header writes these sizes as plain numbers and so does without sodium.h; a mismatch with the
// library stops the build here.
static_assert(PublicKeyBytes == crypto_kx_PUBLICKEYBYTES);
static_assert(crypto_kx_SECRETKEYBYTES == 32 && crypto_kx_SESSIONKEYBYTES == 32);
static_assert(crypto_aead_chacha20poly1305_ietf_KEYBYTES == 32);
static_assert(SealTagBytes == crypto_aead_chacha20poly1305_ietf_ABYTES);
using Nonce = std::array<std::uint8_t, crypto_aead_chacha20poly1305_ietf_NPUBBYTES>;
static_assert(sizeof(Nonce) == 4 + SealCounterBytes);

void StartSodium() {
    // sodium_init returns 1 when already started, so making further key pairs is fine; only a
    // negative result is a failure.
    if (sodium_init() < 0) {
        throw std::runtime_error("cannot start libsodium");
    }
}

std::size_t Index(Channel channel) {
    return static_cast<std::size_t>(channel);
}

// The channel and the counter: one nonce per message, never again under the same key.
Nonce MakeNonce(Channel channel, std::uint64_t counter) {
    Nonce nonce{};
    // The channel goes in byte 0 and bytes 1 to 3 stay zero, so equal counters on the two channels
    // still give different nonces.
    nonce[0] = static_cast<std::uint8_t>(channel) + 1;
    for (std::size_t i = 0; i < SealCounterBytes; ++i) {
        // Lowest byte first whatever the machine, so both sides build the same nonce: counter 258
        // becomes 2, 1, then six zeros.
        nonce[4 + i] = static_cast<std::uint8_t>(counter >> (8 * i));
    }
    return nonce;
}

}  // namespace

KeyPair::KeyPair() {
    StartSodium();
    crypto_kx_keypair(public_.data(), secret_.data());
}

KeyPair::~KeyPair() {
    // Unlike a plain memset before the object ends, this wipe is not optimized away.
    sodium_memzero(secret_.data(), secret_.size());
}

std::optional<Seal> Seal::Agree(Role role, const KeyPair& mine, const PublicKey& theirs) {
    Seal seal;
    // The host takes the part libsodium calls the server's, the joiner the client's.
    const int agreed =
        role == Role::Host
            ? crypto_kx_server_session_keys(seal.receive_.data(), seal.send_.data(),
                                            mine.public_.data(), mine.secret_.data(), theirs.data())
            : crypto_kx_client_session_keys(seal.receive_.data(), seal.send_.data(),
                                            mine.public_.data(), mine.secret_.data(),
                                            theirs.data());
    // On failure the destructor wipes whatever the half-made seal holds.
    if (agreed != 0) {
        return std::nullopt;
    }
    return seal;
}

Seal::~Seal() {
    sodium_memzero(send_.data(), send_.size());
    sodium_memzero(receive_.data(), receive_.size());
}

// Moving an array copies it, so the source's keys are wiped by hand. The counters move along
// unchanged: starting again from zero under the same keys would repeat nonces.
Seal::Seal(Seal&& other) noexcept
    : send_(other.send_), receive_(other.receive_), sent_(other.sent_), received_(other.received_) {
    sodium_memzero(other.send_.data(), other.send_.size());
    sodium_memzero(other.receive_.data(), other.receive_.size());
}

Seal& Seal::operator=(Seal&& other) noexcept {
    send_ = other.send_;
    receive_ = other.receive_;
    sent_ = other.sent_;
    received_ = other.received_;
    sodium_memzero(other.send_.data(), other.send_.size());
    sodium_memzero(other.receive_.data(), other.receive_.size());
    return *this;
}

void Seal::Close(Channel channel, std::span<const std::uint8_t> message, Bytes& out) {
    // Incremented before use, so the first message goes under 1 and Open can refuse 0 outright.
    const std::uint64_t counter = ++sent_[Index(channel)];
    WireWriter writer(out);
    writer.U64(counter);
    const Nonce nonce = MakeNonce(channel, counter);
    unsigned long long length = 0;
    // The caller must leave room in out for the message plus SealOverhead, as nothing here checks
    // it.
    crypto_aead_chacha20poly1305_ietf_encrypt(out.data.data() + SealCounterBytes, &length,
                                              message.data(), message.size(), nullptr, 0, nullptr,
                                              nonce.data(), send_.data());
    // The length includes the tag: a message of 100 bytes gives 116, and 124 with the counter.
    out.size = SealCounterBytes + static_cast<std::size_t>(length);
}

std::variant<Bytes, Drop> Seal::Open(Channel channel, std::span<const std::uint8_t> sealed) {
    // The lower bound guarantees a whole counter and a whole tag below; a sealed empty message is
    // exactly SealOverhead long.
    if (sealed.size() < SealOverhead || sealed.size() > MaxPacketBytes) {
        return Drop::Unauthentic;
    }
    WireReader reader(sealed.first(SealCounterBytes));
    const std::uint64_t counter = reader.U64();
    Received& received = received_[Index(channel)];
    const bool ahead = counter > received.highest;
    const std::uint64_t behind = ahead ? 0 : received.highest - counter;
    // With highest at 100, counter 37 is 63 behind and still has a bit, while 36 is 64 behind and
    // is refused. The range test must come before the shift, which is undefined for 64 or more.
    if (counter == 0 || (!ahead && (behind >= ReplayWindow || (received.seen >> behind & 1)))) {
        return Drop::Replayed;
    }
    Bytes message;
    unsigned long long length = 0;
    // The counter travels in the clear, but changing it changes the nonce, and the tag no longer
    // fits.
    const Nonce nonce = MakeNonce(channel, counter);
    const auto cipher = sealed.subspan(SealCounterBytes);
    if (crypto_aead_chacha20poly1305_ietf_decrypt(message.data.data(), &length, nullptr,
                                                  cipher.data(), cipher.size(), nullptr, 0,
                                                  nonce.data(), receive_.data()) != 0) {
        return Drop::Unauthentic;
    }
    message.size = static_cast<std::size_t>(length);
    // Only a message that opened moves the window.
    if (ahead) {
        const std::uint64_t shift = counter - received.highest;
        // From highest 10 to counter 13, seen 1 becomes binary 1001: bit 0 is 13 and bit 3 is 10.
        // A jump of 64 or more leaves only the new bit.
        received.seen = shift >= ReplayWindow ? 1 : (received.seen << shift) | 1;
        received.highest = counter;
    } else {
        received.seen |= std::uint64_t{1} << behind;
    }
    return message;
}

}  // namespace vandrel::online
