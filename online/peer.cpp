#include "online/peer.h"

#include <algorithm>
#include <cmath>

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

std::optional<Notice> Peer::TakeNotice() {
    if (notices_.empty()) {
        return std::nullopt;
    }
    const Notice notice = notices_.front();
    notices_.pop_front();
    return notice;
}

Notice Peer::About(Notice::What what) const {
    Notice notice;
    notice.what = what;
    notice.opponent = Other(LocalSeat());
    return notice;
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
        End(Ending::Left, About(Notice::What::LeftEarly));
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
                End(Ending::Desync, std::nullopt);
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
    // Silence: a banner soon, the end at the timeout. A host with nobody is merely waiting.
    const bool waiting = phase_ == Phase::Waiting && options_.role == Role::Host;
    if (!waiting && phase_ != Phase::Ended) {
        const auto silent = now - lastHeard_;
        if (!interrupted_ && silent >= InterruptedAfter && phase_ >= Phase::Measuring) {
            interrupted_ = true;
            Notice notice = About(Notice::What::Interrupted);
            notice.silence = InterruptedAfter;
            Tell(notice);
        }
        if (silent >= options_.timeout) {
            const bool left = opponentLeft_ || closedByPeer_;
            Notice notice = About(left ? Notice::What::OpponentLeft : Notice::What::ConnectionLost);
            notice.silence = options_.timeout;
            End(left ? Ending::OpponentLeft : Ending::ConnectionLost, notice);
        }
    }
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
            lastHeard_ = now;
            if (phase_ == Phase::Waiting) {
                phase_ = Phase::Handshake;
                phaseSince_ = now;
                if (options_.role == Role::Join) {
                    SendReliable(
                        Greeting{false, options_.version, options_.fingerprint, options_.nonce});
                }
            }
            return;
        case Kind::Turned: Tell(About(Notice::What::TurnedAway)); return;
        case Kind::Disconnected:
            if (phase_ == Phase::Waiting && options_.role == Role::Host) {
                return;  // the last opponent's connection, closing after its session ended
            }
            closedByPeer_ = true;
            if (event.code == CloseCode::Busy) {
                End(Ending::Busy, About(Notice::What::Busy));
            } else if (phase_ == Phase::Leaving && theirLast_ && rollback_ &&
                       rollback_->Confirmed() >= std::min(*myLast_, *theirLast_)) {
                End(opponentLeft_ ? Ending::OpponentLeft : Ending::Left, std::nullopt);
            } else if (phase_ == Phase::Reporting) {
                End(Ending::Desync, std::nullopt);
            } else if (phase_ != Phase::Ended) {
                End(Ending::OpponentLeft, About(Notice::What::OpponentLeft));
            }
            return;
        case Kind::Received: break;
    }
    lastHeard_ = now;
    if (interrupted_) {
        interrupted_ = false;
        Tell(About(Notice::What::Resumed));
    }
    if (event.oversized) {
        Dropped(Drop::Oversized);
        return;
    }
    const auto decoded = Decode(event.bytes.View());
    if (const Drop* drop = std::get_if<Drop>(&decoded)) {
        Dropped(*drop);
        return;
    }
    const Message& message = std::get<Message>(decoded);
    // Inputs only on the unreliable channel, everything else only on the reliable one.
    if (std::holds_alternative<InputPacket>(message) != (event.channel == Channel::Unreliable)) {
        Dropped(Drop::Unexpected);
        return;
    }
    HandleMessage(message, now, std::clamp(event.arrived.value_or(now), *epoch_, now));
}

void Peer::HandleMessage(const Message& message, Time now, Time arrived) {
    if (const auto* input = std::get_if<InputPacket>(&message)) {
        OnInput(*input, now, arrived);
    } else if (const auto* greeting = std::get_if<Greeting>(&message)) {
        OnGreeting(*greeting, now);
    } else if (const auto* refusal = std::get_if<Refusal>(&message)) {
        if (phase_ != Phase::Handshake) {
            Dropped(Drop::Unexpected);
            return;
        }
        const bool busy = refusal->reason == RefuseReason::Busy;
        End(busy ? Ending::Busy : Ending::DifferentBuild,
            busy ? About(Notice::What::Busy)
                 : DifferentBuild(refusal->version, refusal->fingerprint));
    } else if (const auto* start = std::get_if<StartAt>(&message)) {
        if (options_.role != Role::Join || phase_ != Phase::Measuring) {
            Dropped(Drop::Unexpected);
            return;
        }
        // The host's clock to ours by the offset of the shortest round trip; a start that
        // arrived late begins at once, and the time sync takes up the rest.
        const std::int64_t offset = sync_.ClockOffset().value_or(0);
        const std::int64_t local = static_cast<std::int64_t>(start->hostClock) - offset - 1;
        BeginCountdown(std::max(now, *epoch_ + Millis(local)), now);
    } else if (const auto* farewell = std::get_if<Farewell>(&message)) {
        OnFarewell(*farewell, now);
    } else if (const auto* report = std::get_if<DesyncReport>(&message)) {
        OnReport(*report, now);
    }
}

Notice Peer::DifferentBuild(std::uint32_t version, std::uint64_t fingerprint) const {
    Notice notice = About(Notice::What::DifferentBuild);
    notice.theirs = Build{version, fingerprint};
    notice.ours = Build{options_.version, options_.fingerprint};
    return notice;
}

void Peer::OnGreeting(const Greeting& greeting, Time now) {
    const bool expected =
        phase_ == Phase::Handshake && greeting.reply == (options_.role == Role::Join);
    if (!expected) {
        Dropped(Drop::Unexpected);
        return;
    }
    if (greeting.version != options_.version || greeting.fingerprint != options_.fingerprint) {
        SendReliable(Refusal{RefuseReason::DifferentBuild, options_.version, options_.fingerprint});
        End(Ending::DifferentBuild, DifferentBuild(greeting.version, greeting.fingerprint));
        return;
    }
    theirNonce_ = greeting.nonce;
    if (options_.role == Role::Host) {
        SendReliable(Greeting{true, options_.version, options_.fingerprint, options_.nonce});
    }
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
    Notice notice = About(Notice::What::Starting);
    notice.roundTrip = trip;
    notice.delay = delay_;
    notice.startsIn = std::chrono::duration_cast<Millis>(startAt - now);
    Tell(notice);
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
    sync_.RemoteTick(p.tick + (p.sinceTick + oneWay) / TickInterval.count(), arrived);

    for (std::size_t i = 0; i < p.frameCount; ++i) {
        const long long tick = first + static_cast<long long>(i);
        if (tick == rollback_->Known(remote) + 1) {
            rollback_->Add(remote, tick, p.frames[i]);
            if (log_ != nullptr) {
                log_->Arrived(tick, p.frames[i].Size(), arrived);
            }
        }
    }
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
    Notice notice = About(Notice::What::Desync);
    notice.tick = tick;
    Tell(notice);
    phase_ = Phase::Reporting;
    phaseSince_ = now;
}

void Peer::OnReport(const DesyncReport& report, Time now) {
    if (!rollback_ || phase_ == Phase::Ended) {
        Dropped(Drop::Unexpected);
        return;
    }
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
    End(Ending::Desync, std::nullopt);
}

void Peer::OnFarewell(const Farewell& farewell, Time now) {
    if (!rollback_ || phase_ == Phase::Ended || phase_ == Phase::Reporting) {
        if (phase_ == Phase::Handshake || phase_ == Phase::Measuring) {
            End(Ending::OpponentLeft, About(Notice::What::OpponentLeft));
            return;
        }
        Dropped(Drop::Unexpected);
        return;
    }
    theirLast_ = farewell.lastFrame;
    if (phase_ != Phase::Leaving) {
        opponentLeft_ = true;
        phase_ = Phase::Leaving;
        phaseSince_ = now;
        myLast_ = rollback_->Known(LocalSeat());
        Tell(About(Notice::What::OpponentLeft));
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
        End(opponentLeft_ ? Ending::OpponentLeft : Ending::Left, std::nullopt);
    } else if (now - phaseSince_ >= options_.timeout) {
        End(Ending::ConnectionLost, About(Notice::What::LostWhileLeaving));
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
    Bytes bytes;
    Encode(message, bytes);
    transport_.Send(Channel::Reliable, bytes.View());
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
        p.tick = static_cast<std::uint32_t>(rollback_->Shown());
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
    Bytes bytes;
    Encode(p, bytes);
    transport_.Send(Channel::Unreliable, bytes.View());
    ++stats_.packetsSent;
    stats_.bytesSent += static_cast<long long>(bytes.size);
    lastSent_ = now;
}

void Peer::End(Ending ending, std::optional<Notice> notice) {
    if (phase_ == Phase::Ended) {
        return;
    }
    phase_ = Phase::Ended;
    ending_ = ending;
    if (notice) {
        Tell(*notice);
    }
    if (!closedByPeer_) {
        transport_.Disconnect(ending == Ending::Left ? CloseCode::Leaving : CloseCode::None);
    }
}

}  // namespace vandrel::online
