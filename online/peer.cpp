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
// With nothing else due a session polls again this soon, to tell silence as it falls due.
constexpr Millis LongestBetweenPolls{50};
// The round trip that `--delay auto` gives one tick of delay for.
constexpr Millis RoundTripPerDelayTick{80};

}  // namespace

// Rounds to the nearest tick, halves upwards: 30 ms gives 0, 100 ms (1.25) gives 1 and 120 ms
// (1.5) gives 2, up to MaxDelay.
int AutoDelay(Millis roundTrip) {
    const double ticks = static_cast<double>(roundTrip.count()) / RoundTripPerDelayTick.count();
    return std::clamp(static_cast<int>(std::lround(ticks)), 0, MaxDelay);
}

Peer::Peer(Transport& transport, PeerOptions options, replay::MatchListener* confirmed,
           CueSink* cues, FrameLog* log)
    : options_(options),
      confirmed_(confirmed),
      cues_(cues),
      log_(log),
      connection_(
          transport,
          LinkOptions{options.role, options.timeout, Build{options.version, options.fingerprint},
                      options.nonce, options.alterSent},
          sync_, stats_) {
    options_.window = std::clamp(options_.window, 0LL, MaxWindow);
    if (options_.delay) {
        options_.delay = std::clamp(*options_.delay, 0, MaxDelay);
    }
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

Notice Peer::DifferentBuild(const Build& theirs) const {
    Notice notice = About(Notice::What::DifferentBuild);
    notice.theirs = theirs;
    notice.ours = Build{options_.version, options_.fingerprint};
    return notice;
}

// Presses made before play starts are kept too and go into the first frames that RunTick makes.
// When the queue is full the new press is dropped, not an older one.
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
    connection_.SendReliable(Farewell{false, static_cast<std::uint32_t>(*myLast_)});
}

Time Peer::Poll(Time now) {
    if (!connection_.Started()) {
        connection_.Start(now);
        phaseSince_ = now;
    }
    Read(now, &Connection::Next);
    RunPhase(now);
    if (phase_ == Phase::Playing) {
        RunTicks(now);
    }
    if (Talking() && now - connection_.LastSent() >= HalfTick) {
        SendInput(now);
    }
    // Silence: a banner soon, the end at the timeout.
    Read(now, &Connection::Silence);
    CheckDeadlines(now);
    return NextWake(now);
}

void Peer::RunPhase(Time now) {
    switch (phase_) {
        case Phase::Measuring:
            if (options_.role == Role::Host &&
                (sync_.Samples() >= RoundTripsBeforeStart ||
                 (sync_.Samples() > 0 && now - phaseSince_ >= LongestMeasuring))) {
                const Time startAt = now + options_.countdown;
                connection_.SendReliable(StartAt{connection_.ClockMs(startAt)});
                BeginCountdown(startAt, now);
            }
            break;
        case Phase::Countdown:
            if (now >= startAt_) {
                phase_ = Phase::Playing;
                lastTickAt_ = startAt_;
                movedAt_ = startAt_;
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
}

void Peer::CheckDeadlines(Time now) {
    const bool early = phase_ == Phase::Handshake || phase_ == Phase::Measuring;
    if (early && now - phaseSince_ >= options_.timeout) {
        Notice notice = About(Notice::What::NotReady);
        notice.silence = options_.timeout;
        End(Ending::ConnectionLost, notice);
        return;
    }
    // A match the other side's frames or its claims hold still, while its packets come, is
    // held as long as silence: silence itself is the connection's to tell, and its end counts
    // down. A countdown is no move of the match: it holds it for no longer than its own length
    // beyond the timeout, however often the other side asks for one.
    const bool counts = phase_ == Phase::Playing && !connection_.Interrupted();
    heldUp_ = heldUp_ && counts;
    const auto still = counts ? now - movedAt_ : Clock::duration{};
    const auto sinceTick = counts ? now - std::max(movedAt_, lastTickAt_) : Clock::duration{};
    if (!heldUp_ && !resumeAt_ && sinceTick >= InterruptedAfter) {
        heldUp_ = true;
        Notice notice = About(Notice::What::HeldUp);
        notice.silence = InterruptedAfter;
        Tell(notice);
    }
    if (still >= options_.timeout + (resumeAt_ ? ResumeCountdown : Millis(0))) {
        Notice notice = About(Notice::What::HeldTooLong);
        notice.silence = options_.timeout;
        End(Ending::ConnectionLost, notice);
    }
}

Time Peer::NextWake(Time now) const {
    // The next tick, the next half-tick send, or soon enough for the silence.
    Time next = now + LongestBetweenPolls;
    if (phase_ == Phase::Playing && resumeAt_) {
        next = std::min(next, *resumeAt_);
    } else if (phase_ == Phase::Playing && !stalled_) {
        next = std::min(next, nextTickAt_);
    }
    if (phase_ == Phase::Countdown) {
        next = std::min(next, startAt_);
    }
    if (Talking()) {
        next = std::min(next, connection_.LastSent() + HalfTick);
    }
    return std::max(next, now);
}

bool Peer::WantsPacketsAsTheyCome() const {
    if (!connection_.StampsArrivals() || phase_ != Phase::Playing || stalled_ || resumeAt_) {
        return true;
    }
    // A frame for a tick already shown may take back what the player sees.
    return rollback_->Known(Other(LocalSeat())) < rollback_->Shown();
}

void Peer::Read(Time now, std::optional<LinkEvent> (Connection::*next)(Time)) {
    while (phase_ != Phase::Ended) {
        const auto event = (connection_.*next)(now);
        if (!event) {
            return;
        }
        Handle(*event, now);
    }
}

void Peer::Handle(const LinkEvent& event, Time now) {
    using Kind = LinkEvent::Kind;
    switch (event.kind) {
        case Kind::Connected:
            phase_ = Phase::Handshake;
            phaseSince_ = now;
            return;
        case Kind::Open:
            phase_ = Phase::Measuring;
            phaseSince_ = now;
            SendInput(now);
            return;
        case Kind::Refused:
            End(event.busy ? Ending::Busy : Ending::DifferentBuild,
                event.busy ? About(Notice::What::Busy) : DifferentBuild(event.theirs));
            return;
        case Kind::TurnedAway: Tell(About(Notice::What::TurnedAway)); return;
        case Kind::Closed: Closed(event.code); return;
        case Kind::Received: HandleMessage(*event.message, now, event.arrived); return;
        case Kind::Interrupted: {
            Notice notice = About(Notice::What::Interrupted);
            notice.silence = InterruptedAfter;
            Tell(notice);
            return;
        }
        case Kind::Resumed:
            movedAt_ = now;
            if (phase_ == Phase::Playing) {
                Resume(now + ResumeCountdown, now);
            } else {
                Tell(About(Notice::What::Resumed));
            }
            return;
        case Kind::TimedOut: TimedOut(); return;
    }
}

void Peer::Closed(CloseCode code) {
    if (code == CloseCode::Busy) {
        End(Ending::Busy, About(Notice::What::Busy));
    } else if (phase_ == Phase::Leaving && theirLast_ && rollback_ &&
               rollback_->Confirmed() >= std::min(*myLast_, *theirLast_)) {
        End(opponentLeft_ ? Ending::OpponentLeft : Ending::Left, std::nullopt);
    } else if (phase_ == Phase::Reporting) {
        End(Ending::Desync, std::nullopt);
    } else if (opponentLeft_ || theirLast_) {
        End(Ending::OpponentLeft, About(Notice::What::OpponentLeft));
    } else {
        // A close carries no seal: whoever closes without a sealed farewell has not left.
        End(Ending::ConnectionLost, About(Notice::What::ClosedUnsaid));
    }
}

void Peer::TimedOut() {
    // A joiner still waiting never heard from the host at all, and a found opponent never
    // reached is no path between the two: other words than a lost link.
    Notice::What silent = Notice::What::ConnectionLost;
    if (connection_.Unreached()) {
        silent = Notice::What::NoPath;
    } else if (phase_ == Phase::Waiting) {
        silent = Notice::What::NoAnswer;
    }
    Notice notice = About(opponentLeft_ ? Notice::What::OpponentLeft : silent);
    notice.silence = options_.timeout;
    End(opponentLeft_ ? Ending::OpponentLeft : Ending::ConnectionLost, notice);
}

void Peer::HandleMessage(const Message& message, Time now, Time arrived) {
    if (const auto* input = std::get_if<InputPacket>(&message)) {
        OnInput(*input, now, arrived);
    } else if (const auto* start = std::get_if<StartAt>(&message)) {
        OnStart(*start, now);
    } else if (const auto* farewell = std::get_if<Farewell>(&message)) {
        OnFarewell(*farewell, now);
    } else if (const auto* report = std::get_if<DesyncReport>(&message)) {
        OnReport(*report, now);
    }
}

void Peer::OnStart(const StartAt& start, Time now) {
    if (options_.role != Role::Join || phase_ != Phase::Measuring) {
        stats_.Dropped(Drop::Unexpected);
        return;
    }
    // The host's clock to ours; a start that arrived late begins at once, and the time sync
    // takes up the rest. A start further off than the countdown is none a host would send. The
    // timeout bounds silence, not the countdown: a joiner's shorter one would start it alone.
    BeginCountdown(
        std::clamp(connection_.FromTheirClock(start.hostClock), now, now + options_.countdown),
        now);
}

void Peer::BeginCountdown(Time startAt, Time now) {
    const Millis trip = sync_.RoundTrip().value_or(Millis(0));
    delay_ = options_.delay.value_or(AutoDelay(trip));
    const bool host = options_.role == Role::Host;
    const std::uint64_t theirs = connection_.TheirNonce();
    const StartDraws draws(host ? options_.nonce : theirs, host ? theirs : options_.nonce);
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

bool Peer::InWindow(const InputPacket& p) const {
    if (!rollback_) {
        return true;  // frames sent before our countdown come again; they are left for later
    }
    const long long shown = rollback_->Shown();
    const long long confirmed = rollback_->Confirmed();
    const long long first = p.firstFrame;
    const long long last = first + p.frameCount - 1;
    const bool framesFit =
        p.frameCount == 0 ||
        (first <= rollback_->Known(Other(LocalSeat())) + 1 && last - confirmed < FramesAhead);
    return framesFit && p.ack <= rollback_->Known(LocalSeat()) &&
           std::llabs(p.tick - shown) <= FarestTick &&
           std::llabs(static_cast<long long>(p.confirmed) - confirmed) <= FarestTick;
}

void Peer::OnInput(const InputPacket& p, Time now, Time arrived) {
    if (!InWindow(p)) {
        stats_.Dropped(Drop::OutOfWindow);
        return;
    }
    connection_.Take(p, arrived);
    if (!rollback_) {
        return;
    }
    TakeFrames(p, arrived);
    theirTick_ = ClaimedTick(p);
    if (p.resumeIn > 0 && phase_ == Phase::Playing) {
        Resume(connection_.FromTheirClock(p.sentAt + p.resumeIn), now);
    }
    // A side that counts down holds its tick: the time sync starts afresh at the countdown's
    // end.
    if (!resumeAt_ && p.resumeIn == 0) {
        const double oneWay = sync_.RoundTrip().value_or(Millis(0)).count() / 2.0;
        sync_.RemoteTick(theirTick_ + (p.sinceTick + oneWay) / TickInterval.count(), arrived);
    }
    remoteHashes_[static_cast<std::size_t>(p.confirmed % History)] =
        RemoteHash{p.confirmed, p.hash};
    if (p.confirmed <= rollback_->Confirmed() && p.confirmed > 0 &&
        !SameHash(p.confirmed, p.hash, now)) {
        return;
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

void Peer::TakeFrames(const InputPacket& p, Time arrived) {
    const Seat remote = Other(LocalSeat());
    for (std::size_t i = 0; i < p.frameCount; ++i) {
        const long long tick = p.firstFrame + static_cast<long long>(i);
        if (tick == rollback_->Known(remote) + 1) {
            rollback_->Add(remote, tick, p.frames[i]);
            if (log_ != nullptr) {
                log_->Arrived(tick, p.frames[i].Size(), arrived);
            }
        }
    }
}

bool Peer::SameHash(long long tick, std::uint64_t theirs, Time now) {
    const auto mine = rollback_->HashAt(tick);
    if (!mine) {
        return true;
    }
    ++stats_.hashesCompared;
    if (*mine != theirs) {
        FoundDesync(tick, now);
        return false;
    }
    return true;
}

void Peer::CheckHashes(Time now) {
    for (long long tick = checkedUpTo_ + 1; tick <= rollback_->Confirmed(); ++tick) {
        const RemoteHash& theirs = remoteHashes_[static_cast<std::size_t>(tick % History)];
        if (theirs.tick != tick) {
            continue;
        }
        if (!SameHash(tick, theirs.hash, now)) {
            checkedUpTo_ = tick;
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
        connection_.SendReliable(DesyncReport{static_cast<std::uint32_t>(tick), *desync_->ours});
    }
    Notice notice = About(Notice::What::Desync);
    notice.tick = tick;
    Tell(notice);
    phase_ = Phase::Reporting;
    phaseSince_ = now;
}

void Peer::OnReport(const DesyncReport& report, Time now) {
    if (!rollback_ || phase_ == Phase::Ended) {
        stats_.Dropped(Drop::Unexpected);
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
        stats_.Dropped(Drop::Unexpected);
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
        connection_.SendReliable(Farewell{true, static_cast<std::uint32_t>(*myLast_)});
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
    if (rollback_->Confirmed() >= last && connection_.TheirAck() >= last) {
        End(opponentLeft_ ? Ending::OpponentLeft : Ending::Left, std::nullopt);
    } else if (now - phaseSince_ >= options_.timeout) {
        End(Ending::ConnectionLost, About(Notice::What::LostWhileLeaving));
    }
}

bool Peer::CanRunTick() const {
    const long long nextLocal = rollback_->Known(LocalSeat()) + 1;
    return rollback_->CanAdvance() && nextLocal - connection_.TheirAck() <= MaxUnacked &&
           nextLocal - rollback_->Confirmed() < FramesAhead;
}

void Peer::Resume(Time at, Time now) {
    // The later of both sides' ends, and no further off than a countdown, as for the start.
    // An end already past is one the other side's packet still told after both had gone on.
    if ((!resumeAt_ && at <= now) || (resumeAt_ && at <= *resumeAt_)) {
        return;
    }
    at = std::min(at, now + ResumeCountdown);
    if (!resumeAt_) {
        heldUp_ = false;
        resumeTick_ = rollback_->Shown();
        Notice notice = About(Notice::What::Resumed);
        notice.startsIn = std::chrono::duration_cast<Millis>(at - now);
        Tell(notice);
    }
    resumeAt_ = at;
}

bool Peer::CountDown(Time now) {
    // Either side may have shown a tick or two more before it was held: the other runs up to
    // it under the countdown, so that both go on from the same tick at the same time.
    resumeTick_ = std::max(resumeTick_, theirTick_);
    while (phase_ == Phase::Playing && rollback_->Shown() < resumeTick_ && CanRunTick()) {
        RunTick(now);
    }
    // Silence again puts off the end: the link's return counts down afresh.
    if (phase_ != Phase::Playing || now < *resumeAt_ || connection_.Interrupted()) {
        return false;
    }
    const Time at = *resumeAt_;
    resumeAt_.reset();
    stalled_ = false;
    lastTickAt_ = at;
    nextTickAt_ = at + TickInterval;
    sync_.Restart(static_cast<double>(resumeTick_), at);
    return true;
}

void Peer::RunTicks(Time now) {
    if (resumeAt_ && !CountDown(now)) {
        return;
    }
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
        if (heldUp_) {
            // The frames came again: both count down before the match moves.
            Resume(now + ResumeCountdown, now);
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
    movedAt_ = now;
    ++stats_.ticks;
    rollback_->Settle(rollback_->Shown());
    CheckHashes(now);
    if (phase_ == Phase::Playing) {
        SendInput(now);
    }
}

void Peer::SendInput(Time now) {
    InputPacket p;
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
        if (const std::optional<Time> resume = ResumesAt()) {
            const auto in = std::chrono::duration_cast<Millis>(*resume - now).count();
            p.resumeIn = static_cast<std::uint16_t>(std::clamp<long long>(in, 1, 65535));
        }
        FillFrames(p, now);
    }
    connection_.SendInput(p, now);
}

void Peer::FillFrames(InputPacket& p, Time now) {
    // Every local frame the other side has not acknowledged, the oldest first.
    const Seat local = LocalSeat();
    const long long acked = connection_.TheirAck();
    const long long count = std::min<long long>(rollback_->Known(local) - acked,
                                                static_cast<long long>(MaxFramesPerPacket));
    if (count <= 0) {
        return;
    }
    p.firstFrame = static_cast<std::uint32_t>(acked + 1);
    p.frameCount = static_cast<std::uint8_t>(count);
    for (long long i = 0; i < count; ++i) {
        const long long tick = acked + 1 + i;
        p.frames[static_cast<std::size_t>(i)] = rollback_->FrameAt(local, tick);
        if (tick > loggedSent_ && log_ != nullptr) {
            log_->Sent(tick, rollback_->FrameAt(local, tick).Size(), now);
        }
    }
    loggedSent_ = std::max(loggedSent_, acked + count);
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
    connection_.Close(ending == Ending::Left ? CloseCode::Leaving : CloseCode::None);
}

}  // namespace vandrel::online
