/*
 * Turns a Message into bytes and back. Encode visits the variant with Encoder, which writes a kind
 * byte and then the fields; Decode switches on that byte and reads the same fields in the same
 * order, so a change to one side needs its match in the other. A field out of range marks the
 * reader as failed, and Decode asks for that mark at the end, before it lets a message out.
 * Whether a well-formed message fits the session, such as its version, is left to the caller.
 */
#include "online/protocol.h"

namespace vandrel::online {

namespace {

// These values go over the wire, from 1 for Input to 8 for Desync. A kind put in the middle would
// renumber those after it and break the exchange with a side that has the old numbers.
enum class Kind : std::uint8_t {
    Input = 1,
    Hello,
    Welcome,
    Refuse,
    Start,
    Leave,
    LeaveAck,
    Desync,
};

// The kind byte, version, fingerprint and nonce: 21 bytes. A key adds 32, which makes 53.
constexpr std::size_t GreetingWithoutKeyBytes = 1 + 4 + 8 + 8;

void Put(WireWriter& out, Kind kind) {
    out.U8(static_cast<std::uint8_t>(kind));
}

void PutPlayer(WireWriter& out, const Player& player) {
    for (const float value : {player.X, player.Y, player.SpeedX, player.SpeedY}) {
        out.F32(value);
    }
    // Health travels as its 16-bit pattern: -1 goes out as 65535, and TakePlayer's cast to a
    // signed 16-bit value makes it -1 again.
    out.U16(static_cast<std::uint16_t>(player.Health));
}

Player TakePlayer(WireReader& in) {
    Player player;
    player.X = in.F32();
    player.Y = in.F32();
    player.SpeedX = in.F32();
    player.SpeedY = in.F32();
    player.Health = static_cast<std::int16_t>(in.U16());
    return player;
}

bool TakeBool(WireReader& in) {
    const std::uint8_t value = in.U8();
    // Only 0 and 1 are accepted, so a flag has one way to be written.
    if (value > 1) {
        in.Fail();
    }
    return value == 1;
}

// Needs an overload for each alternative of Message, or std::visit does not compile.
struct Encoder {
    WireWriter& out;

    // The fields before the frames take 43 bytes with the kind, the same 43 that
    // LargestMessageBytes counts. A field added here has to be added there too.
    void operator()(const InputPacket& p) const {
        Put(out, Kind::Input);
        out.U32(p.sequence);
        out.U32(p.tick);
        out.U8(p.sinceTick);
        out.U32(p.sentAt);
        out.U32(p.echo);
        out.U16(p.held);
        out.U16(p.resumeIn);
        out.U32(p.ack);
        out.U32(p.confirmed);
        out.U64(p.hash);
        out.U32(p.firstFrame);
        out.U8(p.frameCount);
        // The second bound keeps the loop inside p.frames; the count above is written as it
        // stands, and TakeInput refuses one over the maximum.
        for (std::size_t i = 0; i < p.frameCount && i < MaxFramesPerPacket; ++i) {
            // A frame is its number of presses, then a byte for each: two presses take 3 bytes, an
            // empty frame takes one.
            out.U8(static_cast<std::uint8_t>(p.frames[i].Size()));
            for (const Push push : p.frames[i]) {
                out.U8(static_cast<std::uint8_t>(push));
            }
        }
    }
    void operator()(const Greeting& g) const {
        // The reply flag has no byte of its own; the kind carries it, and Decode restores it from
        // the first byte.
        Put(out, g.reply ? Kind::Welcome : Kind::Hello);
        out.U32(g.version);
        out.U64(g.fingerprint);
        out.U64(g.nonce);
        // No key is none written, as the builds before the keys wrote their greetings.
        if (g.key != PublicKey{}) {
            for (const std::uint8_t byte : g.key) {
                out.U8(byte);
            }
        }
    }
    void operator()(const Refusal& r) const {
        Put(out, Kind::Refuse);
        out.U8(static_cast<std::uint8_t>(r.reason));
        out.U32(r.version);
        out.U64(r.fingerprint);
    }
    void operator()(const StartAt& s) const {
        Put(out, Kind::Start);
        out.U32(s.hostClock);
    }
    void operator()(const Farewell& f) const {
        Put(out, f.reply ? Kind::LeaveAck : Kind::Leave);
        out.U32(f.lastFrame);
    }
    void operator()(const DesyncReport& d) const {
        Put(out, Kind::Desync);
        out.U32(d.tick);
        PutPlayer(out, d.state.match.Blue);
        PutPlayer(out, d.state.match.Red);
        out.U8(d.state.blueWins ? 1 : 0);
        out.U8(d.state.redWins ? 1 : 0);
        out.U64(d.state.draws);
        // The tick count is cut to 32 bits here, while the draws keep all 64.
        out.U32(static_cast<std::uint32_t>(d.state.ticks));
    }
};

InputPacket TakeInput(WireReader& in) {
    InputPacket p;
    p.sequence = in.U32();
    p.tick = in.U32();
    p.sinceTick = in.U8();
    p.sentAt = in.U32();
    p.echo = in.U32();
    p.held = in.U16();
    p.resumeIn = in.U16();
    p.ack = in.U32();
    p.confirmed = in.U32();
    p.hash = in.U64();
    p.firstFrame = in.U32();
    p.frameCount = in.U8();
    // The count is checked before it indexes p.frames. Frame numbers start at 1, so firstFrame may
    // be 0 only in a packet without frames: a count of 0 passes with it, a count of 1 fails.
    if (p.frameCount > MaxFramesPerPacket || (p.frameCount > 0 && p.firstFrame == 0)) {
        in.Fail();
        return p;
    }
    for (std::size_t i = 0; i < p.frameCount; ++i) {
        const std::uint8_t presses = in.U8();
        if (presses > MaxPressesPerFrame) {
            in.Fail();
            return p;
        }
        for (std::uint8_t k = 0; k < presses; ++k) {
            const std::uint8_t push = in.U8();
            // Checked before the cast, so that a Frame receives only values below PushKinds.
            if (push >= PushKinds) {
                in.Fail();
                return p;
            }
            p.frames[i].Add(static_cast<Push>(push));
        }
    }
    return p;
}

}  // namespace

void Encode(const Message& message, Bytes& out) {
    WireWriter writer(out);
    std::visit(Encoder{writer}, message);
}

std::variant<Message, Drop> Decode(std::span<const std::uint8_t> bytes) {
    // Size is judged before anything is read, so a packet that is too long counts as Oversized
    // whatever its kind.
    if (bytes.size() > MaxPacketBytes) {
        return Drop::Oversized;
    }
    WireReader in(bytes);
    std::optional<Message> message;
    switch (static_cast<Kind>(in.U8())) {
        case Kind::Input: message = TakeInput(in); break;
        case Kind::Hello:
        case Kind::Welcome: {
            Greeting g;
            g.reply = bytes[0] == static_cast<std::uint8_t>(Kind::Welcome);
            g.version = in.U32();
            g.fingerprint = in.U64();
            g.nonce = in.U64();
            // Greetings of builds before the keys end here, and are refused for their version.
            if (bytes.size() != GreetingWithoutKeyBytes) {
                for (std::uint8_t& byte : g.key) {
                    byte = in.U8();
                }
                if (g.key == PublicKey{}) {
                    in.Fail();  // one message, one way to write it
                }
            }
            message = g;
            break;
        }
        case Kind::Refuse: {
            Refusal r;
            const std::uint8_t reason = in.U8();
            if (reason != static_cast<std::uint8_t>(RefuseReason::DifferentBuild) &&
                reason != static_cast<std::uint8_t>(RefuseReason::Busy)) {
                in.Fail();
            }
            // The cast runs even for an unknown reason, but the reader has failed by then and the
            // refusal is dropped at the end.
            r.reason = static_cast<RefuseReason>(reason);
            r.version = in.U32();
            r.fingerprint = in.U64();
            message = r;
            break;
        }
        case Kind::Start: message = StartAt{in.U32()}; break;
        case Kind::Leave:
        case Kind::LeaveAck: {
            Farewell f;
            f.reply = bytes[0] == static_cast<std::uint8_t>(Kind::LeaveAck);
            f.lastFrame = in.U32();
            message = f;
            break;
        }
        case Kind::Desync: {
            DesyncReport d;
            d.tick = in.U32();
            d.state.match.Blue = TakePlayer(in);
            d.state.match.Red = TakePlayer(in);
            d.state.blueWins = TakeBool(in);
            d.state.redWins = TakeBool(in);
            d.state.draws = in.U64();
            d.state.ticks = in.U32();
            message = d;
            break;
        }
        default: return Drop::Malformed;
    }
    // Each case that gets here has filled message, so the reader's state alone decides between the
    // message and Malformed.
    if (!in.Good()) {
        return Drop::Malformed;
    }
    return *message;
}

}  // namespace vandrel::online
