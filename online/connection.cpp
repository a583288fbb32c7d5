/*
 * Turns what the transport delivers into the events a session acts on, and seals, numbers and
 * times what goes back. Start has to come first, because both clock conversions read epoch_. Next
 * passes a transport event through Handle and Open, which leaves the decoded message in received_,
 * and then Receive, which deals with greetings and refusals itself and hands the rest up. A host
 * goes from Waiting straight to Open, a joiner by way of Greeting. The sequence and echo of an
 * input packet are recorded only when the session calls Take, and the next SendInput returns that
 * echo.
 */
#include "online/connection.h"

#include <algorithm>
#include <utility>

namespace vandrel::online {

Connection::Connection(Transport& transport, LinkOptions options, TimeSync& sync, LinkStats& stats)
    : transport_(transport), options_(options), sync_(sync), stats_(stats) {}

void Connection::Start(Time now) {
    // Later calls change nothing: clock values already sent count from the first epoch.
    if (!epoch_) {
        epoch_ = now;
        lastHeard_ = now;
    }
}

std::uint32_t Connection::ClockMs(Time now) const {
    // From 1, so that an echo of 0 means that nothing was received yet.
    return static_cast<std::uint32_t>(std::chrono::duration_cast<Millis>(now - *epoch_).count() +
                                      1);
}

Time Connection::FromTheirClock(std::uint32_t theirMs) const {
    // By the offset of the shortest round trip, undoing ClockMs' 1.
    const std::int64_t offset = sync_.ClockOffset().value_or(0);
    // The offset is their clock minus ours, as Take works it out, and counts as 0 until there is
    // one. With an offset of 400, their 1401 becomes 1401 - 400 - 1 = 1000 ms after our epoch.
    return *epoch_ + Millis(static_cast<std::int64_t>(theirMs) - offset - 1);
}

std::optional<LinkEvent> Connection::Next(Time now) {
    // The packet that ended an interruption still lies in received_, so it has to be read before
    // another poll overwrites it. Clearing held_ first makes sure it is delivered once.
    if (held_) {
        const Heard heard = *held_;
        held_.reset();
        if (auto handed = Receive(heard)) {
            return handed;
        }
    }
    // Events with nothing for the session are used up here, so an empty result means that the
    // transport has run dry or the connection is closed.
    while (state_ != State::Closed) {
        auto event = transport_.Poll();
        if (!event) {
            break;
        }
        if (auto handed = Handle(*event, now)) {
            return handed;
        }
    }
    return std::nullopt;
}

std::optional<LinkEvent> Connection::Handle(TransportEvent& event, Time now) {
    using Kind = TransportEvent::Kind;
    switch (event.kind) {
        case Kind::Connected:
            reached_ = true;
            // A host hears strangers until one greets: none of them is the opponent yet.
            if (state_ != State::Waiting || options_.role == Role::Host) {
                return std::nullopt;
            }
            lastHeard_ = now;
            state_ = State::Greeting;
            SendReliable(OurGreeting(false));
            return LinkEvent{.kind = LinkEvent::Kind::Connected};
        case Kind::Turned: return LinkEvent{.kind = LinkEvent::Kind::TurnedAway};
        case Kind::Paired: Paired(now); return std::nullopt;
        case Kind::Disconnected: return Disconnected(event.code);
        case Kind::Received: break;
    }
    if (!Open(event)) {
        return std::nullopt;
    }
    lastHeard_ = now;
    // An arrival outside the span from the epoch to now would give ClockMs a negative time or
    // SendInput a negative hold, so it is clamped. Without a stamp the time of reading stands in.
    const Heard heard{std::clamp(event.arrived.value_or(now), *epoch_, now), event.from};
    // One packet yields two events here: Resumed now, and its message at the following call of
    // Next.
    if (interrupted_) {
        interrupted_ = false;
        held_ = heard;
        return LinkEvent{.kind = LinkEvent::Kind::Resumed};
    }
    return Receive(heard);
}

void Connection::Paired(Time now) {
    // Only the first pairing counts. It restarts the silence, so that a host that waited long for
    // an opponent does not time out at once.
    if (state_ == State::Waiting && !paired_) {
        paired_ = true;
        lastHeard_ = now;
    }
}

std::optional<LinkEvent> Connection::Disconnected(CloseCode code) {
    if (state_ == State::Waiting && options_.role == Role::Host && !paired_) {
        return std::nullopt;  // the last opponent's connection, closing after its session ended
    }
    // A connection to the found opponent that never stood gave up trying its paths: the
    // timeout tells of it on both sides alike, since neither heard the other.
    if (Unreached()) {
        return std::nullopt;
    }
    // Remembered so that Close does not disconnect a second time.
    closedByPeer_ = true;
    state_ = State::Closed;
    return LinkEvent{.kind = LinkEvent::Kind::Closed, .code = code};
}

bool Connection::Open(const TransportEvent& event) {
    if (event.oversized) {
        stats_.Dropped(Drop::Oversized);
        return false;
    }
    // This stands for an unreliable packet that comes before the keys, which is dropped without
    // being decoded.
    received_ = Drop::Unexpected;
    if (seal_) {
        const auto opened = seal_->Open(event.channel, event.bytes.View());
        if (const Drop* drop = std::get_if<Drop>(&opened)) {
            received_ = *drop;
        } else {
            received_ = Decode(std::get<Bytes>(opened).View());
        }
    } else if (event.channel == Channel::Reliable) {
        // Before the keys, only a greeting or its refusal means anything.
        received_ = Decode(event.bytes.View());
        const Message* message = std::get_if<Message>(&received_);
        if (message != nullptr && !std::holds_alternative<Greeting>(*message) &&
            !std::holds_alternative<Refusal>(*message)) {
            received_ = Drop::Unexpected;
        }
    }
    if (const Drop* drop = std::get_if<Drop>(&received_)) {
        stats_.Dropped(*drop);
        return false;
    }
    // Inputs only on the unreliable channel, everything else only on the reliable one.
    const Message& message = std::get<Message>(received_);
    if (std::holds_alternative<InputPacket>(message) != (event.channel == Channel::Unreliable)) {
        stats_.Dropped(Drop::Unexpected);
        return false;
    }
    return true;
}

std::optional<LinkEvent> Connection::Receive(const Heard& heard) {
    const Message& message = std::get<Message>(received_);
    if (const auto* greeting = std::get_if<Greeting>(&message)) {
        return Greeted(*greeting, heard.from);
    }
    if (const auto* refusal = std::get_if<Refusal>(&message)) {
        return Refused(*refusal);
    }
    if (!Accepts(message)) {
        return std::nullopt;
    }
    // The other side's word that it goes, sealed: its transport's close is believed from now.
    if (std::holds_alternative<Farewell>(message) ||
        std::holds_alternative<DesyncReport>(message)) {
        transport_.TrustClose(true);
    }
    return LinkEvent{
        .kind = LinkEvent::Kind::Received, .message = &message, .arrived = heard.arrived};
}

bool Connection::Accepts(const Message& message) {
    const auto* input = std::get_if<InputPacket>(&message);
    if (input == nullptr) {
        return true;  // the session's to judge
    }
    if (state_ != State::Open) {
        stats_.Dropped(Drop::Unexpected);
        return false;
    }
    // Senders number from 1 and theirSequence_ starts at 0, so the first packet passes. Repeats
    // are dropped, and so are packets overtaken by a later one already taken.
    if (input->sequence <= theirSequence_) {
        stats_.Dropped(Drop::Replayed);
        return false;
    }
    // No side sends more than two packets a tick, nor for longer than the timeout.
    const long long sequenceAhead = 2 * (options_.timeout / TickInterval);
    if (input->sequence - static_cast<long long>(theirSequence_) > sequenceAhead) {
        stats_.Dropped(Drop::OutOfWindow);
        return false;
    }
    return true;
}

std::optional<LinkEvent> Connection::Greeted(const Greeting& greeting, std::uint32_t from) {
    const bool host = options_.role == Role::Host;
    // A host takes an opening greeting while Waiting, a joiner a reply while Greeting; the
    // comparison of reply with host drops the opposite kind on either side.
    if (state_ != (host ? State::Waiting : State::Greeting) || greeting.reply == host) {
        stats_.Dropped(Drop::Unexpected);
        return std::nullopt;
    }
    const Build theirs{greeting.version, greeting.fingerprint};
    if (theirs.protocol != options_.build.protocol || theirs.engine != options_.build.engine) {
        transport_.Choose(from);
        // No seal is set yet, so the refusal goes out plain, in the form the other side's Open
        // accepts before the keys.
        SendReliable(
            Refusal{RefuseReason::DifferentBuild, options_.build.protocol, options_.build.engine});
        return LinkEvent{.kind = LinkEvent::Kind::Refused, .theirs = theirs};
    }
    // On failure the state stays as it was, so a later greeting can still succeed.
    auto seal = Seal::Agree(options_.role, keys_, greeting.key);
    if (!seal) {
        stats_.Dropped(Drop::Unauthentic);
        return std::nullopt;
    }
    theirNonce_ = greeting.nonce;
    if (host) {
        transport_.Choose(from);
        // The reply must go before seal_ is set, or Send would seal it, and the joiner needs the
        // key inside it to make its own seal.
        SendReliable(OurGreeting(true));
    }
    // From here on every packet goes sealed, and only a sealed farewell closes the connection.
    seal_ = std::move(seal);
    transport_.TrustClose(false);
    state_ = State::Open;
    return LinkEvent{.kind = LinkEvent::Kind::Open};
}

std::optional<LinkEvent> Connection::Refused(const Refusal& refusal) {
    // Only a joiner is ever in Greeting, so a host drops every refusal, and a joiner drops those
    // that come once it is Open.
    if (state_ != State::Greeting) {
        stats_.Dropped(Drop::Unexpected);
        return std::nullopt;
    }
    return LinkEvent{.kind = LinkEvent::Kind::Refused,
                     .busy = refusal.reason == RefuseReason::Busy,
                     .theirs = Build{refusal.version, refusal.fingerprint}};
}

Greeting Connection::OurGreeting(bool reply) const {
    return Greeting{reply, options_.build.protocol, options_.build.engine, options_.nonce,
                    keys_.Public()};
}

std::optional<LinkEvent> Connection::Silence(Time now) {
    // A host with nobody is merely waiting; one whose opponent was found waits on its path.
    const bool waiting = state_ == State::Waiting && options_.role == Role::Host && !paired_;
    if (waiting || state_ == State::Closed) {
        return std::nullopt;
    }
    const auto silent = now - lastHeard_;
    // Last heard at 2000 ms with a timeout of 10 s, this reports Interrupted once from 2500 ms and
    // TimedOut from 12000 ms. A first call later than both still gives Interrupted, and TimedOut
    // follows at the next. TimedOut repeats until the session closes the connection.
    if (!interrupted_ && silent >= InterruptedAfter && state_ == State::Open) {
        interrupted_ = true;
        return LinkEvent{.kind = LinkEvent::Kind::Interrupted};
    }
    if (silent >= options_.timeout) {
        return LinkEvent{.kind = LinkEvent::Kind::TimedOut};
    }
    return std::nullopt;
}

void Connection::Take(const InputPacket& p, Time arrived) {
    // Accepts only compares the sequence; it moves here, so a packet the session turns down does
    // not use up its number.
    theirSequence_ = p.sequence;
    // The link is timed by when the packet came, which may be before this read of it.
    const std::uint32_t arrivedMs = ClockMs(arrived);
    if (p.echo != 0) {
        // The trip leaves out the time the echo lay on the other side, and the offset assumes both
        // directions take equally long. Sent at 1000, back at 1090 and held for 30, the trip is
        // 60; with sentAt 5060 the offset is 5060 + 30 - 1090 = 4000. A negative trip, or one as
        // long as the timeout, gives no sample.
        const std::int64_t trip = static_cast<std::int64_t>(arrivedMs - p.echo) - p.held;
        if (trip >= 0 && trip < options_.timeout.count()) {
            const std::int64_t offset = static_cast<std::int64_t>(p.sentAt) + trip / 2 -
                                        static_cast<std::int64_t>(arrivedMs);
            sync_.RoundTripSample(trip, offset);
        }
    }
    echo_ = p.sentAt;
    echoReceived_ = arrived;
    // The acknowledgement never moves back, even if a later packet names a lower frame.
    theirAck_ = std::max(theirAck_, static_cast<long long>(p.ack));
}

void Connection::SendInput(InputPacket& p, Time now) {
    p.sequence = ++sequence_;
    p.sentAt = ClockMs(now);
    p.echo = echo_;
    const auto held =
        echo_ == 0 ? 0 : std::chrono::duration_cast<Millis>(now - echoReceived_).count();
    // Capped rather than cut to 16 bits, where a hold of 70000 ms would wrap to 4464.
    p.held = static_cast<std::uint16_t>(std::min<long long>(held, 65535));
    // Runs after the fields are filled in, so it can change the sequence and times too.
    if (options_.alterSent) {
        options_.alterSent(p);
    }
    Send(Channel::Unreliable, p);
    lastSent_ = now;
}

void Connection::SendReliable(const Message& message) {
    Send(Channel::Reliable, message);
}

void Connection::Send(Channel channel, const Message& message) {
    Bytes bytes;
    Encode(message, bytes);
    if (seal_) {
        Bytes sealed;
        seal_->Close(channel, bytes.View(), sealed);
        bytes = sealed;
    }
    transport_.Send(channel, bytes.View());
    ++stats_.packetsSent;
    // Once there is a seal, this counts the sealed size.
    stats_.bytesSent += static_cast<long long>(bytes.size);
}

void Connection::Close(CloseCode code) {
    transport_.TrustClose(true);
    if (!closedByPeer_) {
        transport_.Disconnect(code);
    }
    // From here Next stops polling the transport and Silence reports nothing more.
    state_ = State::Closed;
}

}  // namespace vandrel::online
