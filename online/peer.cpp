#include "online/peer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vandrel::online {

namespace {

constexpr Millis HalfTick = TickInterval / 2;
// The host starts the countdown after this many round trips, or after the longest wait with
// at least one.
constexpr int RoundTripsBeforeStart = 5;
constexpr Millis LongestMeasuring{1500};
// How long a side that found a desync waits for the other's state, for the dump.
constexpr Millis ReportWait{2000};
// Local frames the other side may leave unacknowledged before this side holds its ticks.
constexpr long long MaxUnacked = 64;
// Presses that wait for the next frames; more are dropped.
constexpr std::size_t MaxPending = 64;
// A packet whose tick lies further than this from ours belongs to no match we play.
constexpr long long FarestTick = History;
// Frames of either side reach at most this far past the last confirmed tick.
constexpr long long FramesAhead = History - static_cast<long long>(MaxFramesPerPacket);
// The round trip that `--delay auto` gives one tick of delay for.
constexpr Millis RoundTripPerDelayTick{80};

std::string Hex(std::uint64_t value) {
    char text[19];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

}  // namespace

int AutoDelay(Millis roundTrip) {
    const double ticks = static_cast<double>(roundTrip.count()) / RoundTripPerDelayTick.count();
    return std::clamp(static_cast<int>(std::lround(ticks)), 0, MaxDelay);
}

Peer::Peer(Transport& transport, PeerOptions options, StreamListener* confirmed, CueSink* cues,
           FrameLog* log)
    : transport_(transport),
      options_(options),
      confirmed_(confirmed),
      cues_(cues),
      log_(log),
      phase_(Phase::Waiting) {
    options_.window = std::clamp(options_.window, 0LL, MaxWindow);
    if (options_.delay) {
        options_.delay = std::clamp(*options_.delay, 0, MaxDelay);
    }
}

std::uint32_t Peer::ClockMs(Time now) const {
    // From 1, so that an echo of 0 means that nothing was received yet.
    return static_cast<std::uint32_t>(std::chrono::duration_cast<Millis>(now - *epoch_).count() +
                                      1);
}

std::optional<std::string> Peer::TakeNotice() {
    if (notices_.empty()) {
        return std::nullopt;
    }
    std::string line = std::move(notices_.front());
    notices_.pop_front();
    return line;
}

void Peer::Press(Push push) {
    if (phase_ > Phase::Playing) {
        return;
    }
    if (pending_.size() >= MaxPending) {
        ++stats_.pressesDropped;
        return;
    }
    pending_.push_back(push);
}

void Peer::Leave(Time now) {
    if (phase_ >= Phase::Leaving) {
        return;
    }
    if (!rollback_) {
        End(Ending::Left, "left before the match began", now);
        return;
    }
    phase_ = Phase::Leaving;
    phaseSince_ = now;
    myLast_ = rollback_->Known(LocalSeat());
    SendReliable(Farewell{false, static_cast<std::uint32_t>(*myLast_)});
}

Time Peer::Poll(Time now) {
    if (!epoch_) {
        epoch_ = now;
        lastHeard_ = now;
        phaseSince_ = now;
    }
    while (phase_ != Phase::Ended) {
        const auto event = transport_.Poll();
        if (!event) {
            break;
        }
        Handle(*event, now);
    }
    switch (phase_) {
        case Phase::Measuring:
            if (options_.role == Role::Host &&
                (sync_.Samples() >= RoundTripsBeforeStart ||
                 (sync_.Samples() > 0 && now - phaseSince_ >= LongestMeasuring))) {
                const Time startAt = now + options_.countdown;
                SendReliable(StartAt{ClockMs(startAt)});
                BeginCountdown(startAt, now);
            }
            break;
        case Phase::Countdown:
            if (now >= startAt_) {
                phase_ = Phase::Playing;
                lastTickAt_ = startAt_;
                nextTickAt_ = startAt_ + TickInterval;
                nextSyncSample_ = startAt_ + std::chrono::seconds(1);
            }
            break;
        case Phase::Leaving: FinishLeaving(now); break;
        case Phase::Reporting:
            if (now - phaseSince_ >= ReportWait) {
                End(Ending::Desync, "", now);
            }
            break;
        default: break;
    }
    if (phase_ == Phase::Playing) {
        RunTicks(now);
    }
    const bool talking = phase_ >= Phase::Measuring && phase_ <= Phase::Reporting;
    if (talking && now - lastSent_ >= HalfTick) {
        SendInput(now);
    }
    CheckQuiet(now);
    // When to run again: the next tick, the next half-tick send, the banner or the timeout.
    Time next = now + Millis(50);
    if (phase_ == Phase::Playing && !stalled_) {
        next = std::min(next, nextTickAt_);
    }
    if (phase_ == Phase::Countdown) {
        next = std::min(next, startAt_);
    }
    if (talking) {
        next = std::min(next, lastSent_ + HalfTick);
    }
    return std::max(next, now);
}

void Peer::CheckQuiet(Time now) {
    // A host with nobody is merely waiting.
    if (phase_ == Phase::Ended || (phase_ == Phase::Waiting && options_.role == Role::Host)) {
        return;
    }
    // Silence, or a match that the other side's frames or claims hold still: a banner soon, the
    // end at the timeout. Only what opened with the seal counts as heard.
    const auto silent = now - lastHeard_;
    const auto still = phase_ == Phase::Playing ? now - lastTickAt_ : Clock::duration{};
    const bool quiet = silent >= InterruptedAfter && phase_ >= Phase::Measuring;
    const bool held = still >= InterruptedAfter;
    if (!interrupted_ && (quiet || held)) {
        interrupted_ = true;
        Notice("interrupted: " + std::string(quiet ? "nothing from " : "held for ") + Opponent() +
               " for " + std::to_string(InterruptedAfter.count()) + " ms");
    } else if (interrupted_ && !quiet && !held) {
        interrupted_ = false;
        Notice("resumed");
    }
    const bool early = phase_ == Phase::Handshake || phase_ == Phase::Measuring;
    if (early && now - phaseSince_ >= options_.timeout) {
        End(Ending::ConnectionLost,
            "connection lost: " + Opponent() + " did not get ready in " +
                std::to_string(options_.timeout.count() / 1000) + " s",
            now);
    } else if (silent >= options_.timeout || still >= options_.timeout) {
        End(opponentLeft_ ? Ending::OpponentLeft : Ending::ConnectionLost,
            opponentLeft_
                ? Opponent() + " left"
                : "connection lost: " +
                      std::string(silent >= options_.timeout ? "nothing from " : "held for ") +
                      Opponent() + " for " + std::to_string(options_.timeout.count() / 1000) + " s",
            now);
    }
}

bool Peer::WantsPacketsAsTheyCome() const {
    if (!transport_.StampsArrivals() || phase_ != Phase::Playing || stalled_) {
        return true;
    }
    // A frame for a tick already shown may take back what the player sees.
    return rollback_->Known(Other(LocalSeat())) < rollback_->Shown();
}

void Peer::Handle(const TransportEvent& event, Time now) {
    using Kind = TransportEvent::Kind;
    switch (event.kind) {
        case Kind::Connected:
            if (phase_ == Phase::Waiting && options_.role == Role::Join) {
                lastHeard_ = now;
                phase_ = Phase::Handshake;
                phaseSince_ = now;
                Greeting hello{false, options_.version, options_.fingerprint, options_.nonce};
                hello.key = keys_.Public();
                SendReliable(hello);
            }
            return;
        case Kind::Turned:
            Notice("turned away another opponent: this game already has one");
            return;
        case Kind::Disconnected: Closed(event, now); return;
        case Kind::Received: break;
    }
    if (event.oversized) {
        Dropped(Drop::Oversized);
        return;
    }
    const auto opened = Open(event);
    if (const Drop* drop = std::get_if<Drop>(&opened)) {
        Dropped(*drop);
        return;
    }
    const Message& message = std::get<Message>(opened);
    // Inputs only on the unreliable channel, everything else only on the reliable one.
    if (std::holds_alternative<InputPacket>(message) != (event.channel == Channel::Unreliable)) {
        Dropped(Drop::Unexpected);
        return;
    }
    lastHeard_ = now;
    HandleMessage(message, now, std::clamp(event.arrived.value_or(now), *epoch_, now), event.from);
}

std::variant<Message, Drop> Peer::Open(const TransportEvent& event) {
    if (!seal_) {
        // Before the keys, only a greeting or its refusal means anything.
        auto decoded = Decode(event.bytes.View());
        const Message* message = std::get_if<Message>(&decoded);
        if (event.channel == Channel::Unreliable ||
            (message != nullptr && !std::holds_alternative<Greeting>(*message) &&
             !std::holds_alternative<Refusal>(*message))) {
            return Drop::Unexpected;
        }
        return decoded;
    }
    auto opened = seal_->Open(event.channel, event.bytes.View());
    if (const Drop* drop = std::get_if<Drop>(&opened)) {
        return *drop;
    }
    return Decode(std::get<Bytes>(opened).View());
}

void Peer::Closed(const TransportEvent& event, Time now) {
    if (phase_ == Phase::Waiting && options_.role == Role::Host) {
        return;  // the last opponent's connection, closing after its session ended
    }
    closedByPeer_ = true;
    if (event.code == CloseCode::Busy && !seal_) {
        End(Ending::Busy, "refused: the host already has an opponent", now);
    } else if (phase_ == Phase::Leaving && theirLast_ && rollback_ &&
               rollback_->Confirmed() >= std::min(*myLast_, *theirLast_)) {
        End(opponentLeft_ ? Ending::OpponentLeft : Ending::Left, "", now);
    } else if (phase_ == Phase::Reporting) {
        End(Ending::Desync, "", now);
    } else if (opponentLeft_) {
        End(Ending::OpponentLeft, Opponent() + " left", now);
    } else {
        // Whoever closes without a sealed farewell has not left: the connection is lost.
        End(Ending::ConnectionLost, "connection lost: " + Opponent() + " closed the connection",
            now);
    }
}

void Peer::HandleMessage(const Message& message, Time now, Time arrived, std::uint32_t from) {
    if (const auto* input = std::get_if<InputPacket>(&message)) {
        OnInput(*input, now, arrived);
    } else if (const auto* greeting = std::get_if<Greeting>(&message)) {
        OnGreeting(*greeting, now, from);
    } else if (const auto* refusal = std::get_if<Refusal>(&message)) {
        if (phase_ != Phase::Handshake) {
            Dropped(Drop::Unexpected);
            return;
        }
        End(refusal->reason == RefuseReason::Busy ? Ending::Busy : Ending::DifferentBuild,
            refusal->reason == RefuseReason::Busy
                ? "refused: the host already has an opponent"
                : DifferentBuild(refusal->version, refusal->fingerprint),
            now);
    } else if (const auto* start = std::get_if<StartAt>(&message)) {
        if (options_.role != Role::Join || phase_ != Phase::Measuring) {
            Dropped(Drop::Unexpected);
            return;
        }
        // The host's clock to ours by the offset of the shortest round trip; a start that
        // arrived late begins at once, and the time sync takes up the rest.
        const std::int64_t offset = sync_.ClockOffset().value_or(0);
        const std::int64_t local = static_cast<std::int64_t>(start->hostClock) - offset - 1;
        // A start further off than the timeout is none a host would send.
        BeginCountdown(std::clamp(*epoch_ + Millis(local), now, now + options_.timeout), now);
    } else if (const auto* farewell = std::get_if<Farewell>(&message)) {
        OnFarewell(*farewell, now);
    } else if (const auto* report = std::get_if<DesyncReport>(&message)) {
        OnReport(*report, now);
    }
}

std::string Peer::DifferentBuild(std::uint32_t version, std::uint64_t fingerprint) const {
    return "refused: " + Opponent() + " runs a different version of the game (protocol " +
           std::to_string(version) + ", engine " + Hex(fingerprint) + "; this one: protocol " +
           std::to_string(options_.version) + ", engine " + Hex(options_.fingerprint) + ")";
}

void Peer::OnGreeting(const Greeting& greeting, Time now, std::uint32_t from) {
    const bool host = options_.role == Role::Host;
    const bool expected =
        greeting.reply != host && phase_ == (host ? Phase::Waiting : Phase::Handshake);
    if (!expected) {
        Dropped(Drop::Unexpected);
        return;
    }
    if (greeting.version != options_.version || greeting.fingerprint != options_.fingerprint) {
        transport_.Choose(from);
        SendReliable(Refusal{RefuseReason::DifferentBuild, options_.version, options_.fingerprint});
        End(Ending::DifferentBuild, DifferentBuild(greeting.version, greeting.fingerprint), now);
        return;
    }
    auto seal = Seal::Agree(options_.role, keys_, greeting.key);
    if (!seal) {
        Dropped(Drop::Unauthentic);
        return;
    }
    theirNonce_ = greeting.nonce;
    if (host) {
        transport_.Choose(from);
        Greeting welcome{true, options_.version, options_.fingerprint, options_.nonce};
        welcome.key = keys_.Public();
        SendReliable(welcome);
    }
    // From here on every packet goes sealed, and only a sealed farewell ends the connection.
    seal_ = std::move(seal);
    transport_.TrustClose(false);
    phase_ = Phase::Measuring;
    phaseSince_ = now;
    SendInput(now);
}

void Peer::BeginCountdown(Time startAt, Time now) {
    const Millis trip = sync_.RoundTrip().value_or(Millis(0));
    delay_ = options_.delay.value_or(AutoDelay(trip));
    const bool host = options_.role == Role::Host;
    const StartDraws draws(host ? options_.nonce : theirNonce_,
                           host ? theirNonce_ : options_.nonce);
    rollback_ = std::make_unique<Rollback>(options_.window, draws, confirmed_, cues_);
    rollback_->Load();
    // The first frames of the local player pass while its first presses are on their way.
    for (int tick = 1; tick <= delay_; ++tick) {
        rollback_->Add(LocalSeat(), tick, Frame{});
    }
    startAt_ = startAt;
    phase_ = Phase::Countdown;
    phaseSince_ = now;
    Notice(Opponent() + " is here: round trip " + std::to_string(trip.count()) + " ms, delay " +
           std::to_string(delay_) + ", starting in " +
           std::to_string(std::chrono::duration_cast<Millis>(startAt - now).count()) + " ms");
}

void Peer::OnInput(const InputPacket& p, Time now, Time arrived) {
    if (phase_ < Phase::Measuring || phase_ == Phase::Ended) {
        Dropped(Drop::Unexpected);
        return;
    }
    if (p.sequence <= lastSequence_) {
        Dropped(Drop::Replayed);
        return;
    }
    // No side sends more than two packets a tick for longer than the timeout.
    const long long sequenceAhead = 2 * (options_.timeout / HalfTick);
    if (p.sequence - static_cast<long long>(lastSequence_) > sequenceAhead) {
        Dropped(Drop::OutOfWindow);
        return;
    }
    const Seat remote = Other(LocalSeat());
    const long long shown = rollback_ ? rollback_->Shown() : 0;
    const long long localKnown = rollback_ ? rollback_->Known(LocalSeat()) : 0;
    const long long remoteKnown = rollback_ ? rollback_->Known(remote) : 0;
    const long long confirmed = rollback_ ? rollback_->Confirmed() : 0;
    const long long first = p.firstFrame;
    const long long last = first + p.frameCount - 1;
    // Before the countdown here the other side may already send its first frames; they come
    // again, so they are left for later.
    const bool framesFit = p.frameCount == 0 || !rollback_ ||
                           (first <= remoteKnown + 1 && last - confirmed < FramesAhead);
    if (!framesFit || p.ack > localKnown || std::llabs(p.tick - shown) > FarestTick ||
        std::llabs(static_cast<long long>(p.confirmed) - confirmed) > FarestTick) {
        Dropped(Drop::OutOfWindow);
        return;
    }
    lastSequence_ = p.sequence;

    // The link is timed by when the packet came, which may be before this read of it.
    const std::uint32_t arrivedMs = ClockMs(arrived);
    if (p.echo != 0) {
        const std::int64_t trip = static_cast<std::int64_t>(arrivedMs - p.echo) - p.held;
        if (trip >= 0 && trip < options_.timeout.count()) {
            const std::int64_t offset = static_cast<std::int64_t>(p.sentAt) + trip / 2 -
                                        static_cast<std::int64_t>(arrivedMs);
            sync_.RoundTripSample(trip, offset);
        }
    }
    echo_ = p.sentAt;
    echoReceived_ = arrived;
    peerAck_ = std::max(peerAck_, static_cast<long long>(p.ack));
    if (!rollback_) {
        return;
    }
    const double oneWay = sync_.RoundTrip().value_or(Millis(0)).count() / 2.0;
    for (std::size_t i = 0; i < p.frameCount; ++i) {
        const long long tick = first + static_cast<long long>(i);
        if (tick == rollback_->Known(remote) + 1) {
            rollback_->Add(remote, tick, p.frames[i]);
            if (log_ != nullptr) {
                log_->Arrived(tick, p.frames[i].Size(), arrived);
            }
        }
    }
    sync_.RemoteTick(ClaimedTick(p) + (p.sinceTick + oneWay) / TickInterval.count(), arrived);
    RemoteHash& slot = remoteHashes_[static_cast<std::size_t>(p.confirmed % History)];
    slot = RemoteHash{p.confirmed, p.hash};
    if (p.confirmed <= rollback_->Confirmed() && p.confirmed > 0) {
        const auto mine = rollback_->HashAt(p.confirmed);
        if (mine) {
            ++stats_.hashesCompared;
            if (*mine != p.hash) {
                FoundDesync(p.confirmed, now);
                return;
            }
        }
    }
    if (phase_ == Phase::Playing) {
        rollback_->Settle(rollback_->Shown());
        CheckHashes(now);
    }
}

long long Peer::ClaimedTick(const InputPacket& p) const {
    // A side has its own frames up to its shown tick and its delay, and has confirmed no tick
    // it has not shown: a claim to be further behind is not believed.
    const long long proven =
        std::max<long long>(p.confirmed, rollback_->Known(Other(LocalSeat())) - MaxDelay);
    return std::max<long long>(p.tick, proven);
}

void Peer::CheckHashes(Time now) {
    for (long long tick = checkedUpTo_ + 1; tick <= rollback_->Confirmed(); ++tick) {
        const RemoteHash& theirs = remoteHashes_[static_cast<std::size_t>(tick % History)];
        if (theirs.tick != tick) {
            continue;
        }
        ++stats_.hashesCompared;
        if (rollback_->HashAt(tick) != theirs.hash) {
            checkedUpTo_ = tick;
            FoundDesync(tick, now);
            return;
        }
    }
    checkedUpTo_ = std::max(checkedUpTo_, rollback_->Confirmed());
}

void Peer::FoundDesync(long long tick, Time now) {
    if (phase_ == Phase::Reporting || phase_ == Phase::Ended) {
        return;
    }
    desync_ = DesyncDump{tick, rollback_->StateAt(tick), std::nullopt};
    if (desync_->ours) {
        SendReliable(DesyncReport{static_cast<std::uint32_t>(tick), *desync_->ours});
    }
    Notice("desync: the two machines' states differ after tick " + std::to_string(tick) +
           "; the match stops");
    phase_ = Phase::Reporting;
    phaseSince_ = now;
}

void Peer::OnReport(const DesyncReport& report, Time now) {
    if (!rollback_ || phase_ == Phase::Ended) {
        Dropped(Drop::Unexpected);
        return;
    }
    transport_.TrustClose(true);
    const long long tick = report.tick;
    if (!desync_) {
        FoundDesync(tick, now);
    }
    if (desync_ && desync_->tick != tick) {
        // Both states of one tick, where both sides still have it.
        if (auto ours = rollback_->StateAt(tick)) {
            desync_->tick = tick;
            desync_->ours = ours;
        }
    }
    desync_->theirs = report.state;
    End(Ending::Desync, "", now);
}

void Peer::OnFarewell(const Farewell& farewell, Time now) {
    if (!rollback_ || phase_ == Phase::Ended || phase_ == Phase::Reporting) {
        if (phase_ == Phase::Handshake || phase_ == Phase::Measuring) {
            End(Ending::OpponentLeft, Opponent() + " left", now);
            return;
        }
        Dropped(Drop::Unexpected);
        return;
    }
    theirLast_ = farewell.lastFrame;
    transport_.TrustClose(true);
    if (phase_ != Phase::Leaving) {
        opponentLeft_ = true;
        phase_ = Phase::Leaving;
        phaseSince_ = now;
        myLast_ = rollback_->Known(LocalSeat());
        Notice(Opponent() + " left");
    }
    if (!farewell.reply) {
        SendReliable(Farewell{true, static_cast<std::uint32_t>(*myLast_)});
    }
    FinishLeaving(now);
}

void Peer::FinishLeaving(Time now) {
    if (!theirLast_) {
        return;
    }
    // Both sides end their stream at the last tick both have every frame of.
    const long long last = std::min(*myLast_, *theirLast_);
    rollback_->Settle(last);
    CheckHashes(now);
    if (phase_ != Phase::Leaving) {
        return;
    }
    if (rollback_->Confirmed() >= last && peerAck_ >= last) {
        End(opponentLeft_ ? Ending::OpponentLeft : Ending::Left, "", now);
    } else if (now - phaseSince_ >= options_.timeout) {
        End(Ending::ConnectionLost, "connection lost while leaving", now);
    }
}

bool Peer::CanRunTick() const {
    const long long nextLocal = rollback_->Known(LocalSeat()) + 1;
    return rollback_->CanAdvance() && nextLocal - peerAck_ <= MaxUnacked &&
           nextLocal - rollback_->Confirmed() < FramesAhead;
}

void Peer::RunTicks(Time now) {
    while (phase_ == Phase::Playing && now >= nextTickAt_) {
        const double sinceTick =
            std::min(1.0, std::chrono::duration<double>(now - lastTickAt_) / TickInterval);
        const auto advantage = sync_.Advantage(rollback_->Shown() + sinceTick, now);
        const auto pace = advantage ? sync_.Decide(*advantage) : TimeSync::Pace::Keep;
        if (now >= nextSyncSample_ && advantage) {
            ++stats_.syncSeconds;
            stats_.syncSecondsWithin += std::abs(*advantage) <= 1 ? 1 : 0;
            nextSyncSample_ = now + std::chrono::seconds(1);
        }
        if (pace == TimeSync::Pace::Hold) {
            ++stats_.syncHolds;
            nextTickAt_ += TickInterval;
            continue;
        }
        if (!CanRunTick()) {
            stats_.stalls += stalled_ ? 0 : 1;
            stalled_ = true;  // runs as soon as the frames come, on the Poll of their packet
            return;
        }
        // A tick held up for long starts the clock afresh: no burst of ticks to catch up.
        const bool late = stalled_ || now - nextTickAt_ > TickInterval;
        stalled_ = false;
        RunTick(now);
        const Millis interval = pace == TimeSync::Pace::Stretch ? StretchedTick : TickInterval;
        stats_.stretched += pace == TimeSync::Pace::Stretch ? 1 : 0;
        nextTickAt_ = (late ? now : nextTickAt_) + interval;
    }
}

void Peer::RunTick(Time now) {
    Frame frame;
    while (!pending_.empty() && frame.Add(pending_.front())) {
        pending_.pop_front();
    }
    rollback_->Add(LocalSeat(), rollback_->Known(LocalSeat()) + 1, frame);
    rollback_->Advance();
    lastTickAt_ = now;
    ++stats_.ticks;
    rollback_->Settle(rollback_->Shown());
    CheckHashes(now);
    if (phase_ == Phase::Playing) {
        SendInput(now);
    }
}

void Peer::SendReliable(const Message& message) {
    Send(Channel::Reliable, message);
}

void Peer::Send(Channel channel, const Message& message) {
    Bytes bytes;
    Encode(message, bytes);
    if (seal_) {
        Bytes sealed;
        seal_->Close(channel, bytes.View(), sealed);
        bytes = sealed;
    }
    transport_.Send(channel, bytes.View());
    ++stats_.packetsSent;
    stats_.bytesSent += static_cast<long long>(bytes.size);
}

void Peer::SendInput(Time now) {
    InputPacket p;
    p.sequence = ++sequence_;
    p.sentAt = ClockMs(now);
    p.echo = echo_;
    p.held = static_cast<std::uint16_t>(std::min<long long>(
        echo_ == 0 ? 0 : std::chrono::duration_cast<Millis>(now - echoReceived_).count(), 65535));
    if (rollback_) {
        const Seat local = LocalSeat();
        p.tick = static_cast<std::uint32_t>(
            std::max<long long>(rollback_->Shown() - options_.understate, 0));
        const auto since = std::chrono::duration_cast<Millis>(now - lastTickAt_).count();
        p.sinceTick = static_cast<std::uint8_t>(
            phase_ == Phase::Playing ? std::clamp<long long>(since, 0, TickInterval.count()) : 0);
        p.ack = static_cast<std::uint32_t>(rollback_->Known(Other(local)));
        p.confirmed = static_cast<std::uint32_t>(rollback_->Confirmed());
        p.hash = rollback_->HashAt(rollback_->Confirmed()).value_or(0);
        const long long known = rollback_->Known(local);
        const long long count =
            std::min<long long>(known - peerAck_, static_cast<long long>(MaxFramesPerPacket));
        if (count > 0) {
            p.firstFrame = static_cast<std::uint32_t>(peerAck_ + 1);
            p.frameCount = static_cast<std::uint8_t>(count);
            for (long long i = 0; i < count; ++i) {
                const long long tick = peerAck_ + 1 + i;
                p.frames[static_cast<std::size_t>(i)] = rollback_->FrameAt(local, tick);
                if (tick > loggedSent_ && log_ != nullptr) {
                    log_->Sent(tick, rollback_->FrameAt(local, tick).Size(), now);
                }
            }
            loggedSent_ = std::max(loggedSent_, peerAck_ + count);
        }
    }
    if (options_.alterSent) {
        options_.alterSent(p);
    }
    Send(Channel::Unreliable, p);
    lastSent_ = now;
}

void Peer::End(Ending ending, std::string notice, Time now) {
    if (phase_ == Phase::Ended) {
        return;
    }
    (void)now;
    phase_ = Phase::Ended;
    ending_ = ending;
    transport_.TrustClose(true);
    if (!notice.empty()) {
        Notice(std::move(notice));
    }
    if (!closedByPeer_) {
        transport_.Disconnect(ending == Ending::Left ? CloseCode::Leaving : CloseCode::None);
    }
}

}  // namespace vandrel::online
