/*
 * Tests three parts of game pad input that need no pad or SDL device: the timing of repeats while
 * a direction is held, the side a stick axis counts as pushed to, and the seats handed to pads.
 * PadRepeat works on times passed in, so the tests step through it without waiting. StickSide
 * keeps no state of its own; the caller passes the side held so far.
 */
#include <gtest/gtest.h>

#include "shell/input/pad_repeat.h"
#include "shell/input/pad_seats.h"
#include "shell/input/pad_stick.h"

namespace vandrel {
namespace {

using namespace std::chrono_literals;
const PadRepeat::Time Start = PadRepeat::Time(50s);

TEST(PadRepeat, FirstRepeatAfterTheDelayThenOnAGridThatDoesNotDrift) {
    PadRepeat repeat(500ms, 40ms);
    EXPECT_EQ(repeat.Next(), PadRepeat::Never);
    repeat.Press(Start);
    EXPECT_FALSE(repeat.Due(Start + 499ms));
    EXPECT_TRUE(repeat.Due(Start + 503ms));   // served a little late
    EXPECT_EQ(repeat.Next(), Start + 540ms);  // the grid holds
    EXPECT_FALSE(repeat.Due(Start + 539ms));
    // The repeats for 540, 580, 620, 660 and 700 ms have all come due by now, yet one call answers
    // for them all and the next is the grid point after 700.
    EXPECT_TRUE(repeat.Due(Start + 700ms));  // late by several: one repeat
    EXPECT_EQ(repeat.Next(), Start + 740ms);
    EXPECT_FALSE(repeat.Due(Start + 700ms));
    repeat.Release();
    EXPECT_FALSE(repeat.Due(Start + 1h));
    EXPECT_EQ(PadRepeat(500ms, RepeatPeriod(0)).Next(), PadRepeat::Never);
    // A rate of 0 means no repeats, even for a held press; a rate of 25 a second gives 1000 / 25 =
    // 40 ms.
    PadRepeat never(500ms, RepeatPeriod(0));
    never.Press(Start);
    EXPECT_FALSE(never.Due(Start + 1h));
    EXPECT_EQ(RepeatPeriod(25), 40ms);
}

TEST(PadStick, DeadZoneAndHysteresisOnEachSide) {
    struct Case {
        int value;
        int held;
        int expected;
    };
    // A side is taken at StickPress and kept down to StickRelease. Crossing the centre as far as
    // -StickRelease only lets go, while a full swing changes sides in one step.
    for (const Case c : {Case{0, 0, 0}, Case{StickPress - 1, 0, 0}, Case{StickPress, 0, 1},
                         Case{-StickPress, 0, -1}, Case{StickRelease, 1, 1},
                         Case{StickRelease - 1, 1, 0}, Case{-StickRelease, -1, -1},
                         Case{-StickRelease, 1, 0}, Case{-32768, 1, -1}, Case{32767, -1, 1}}) {
        EXPECT_EQ(StickSide(c.value, c.held), c.expected) << c.value << " held " << c.held;
    }
}

TEST(PadSeats, FillInOrderSkipOffSeatsAndReuseFreedOnes) {
    PadSeats seats;
    EXPECT_EQ(seats.Take(), Seat::Blue);
    EXPECT_EQ(seats.Take(), Seat::Red);
    EXPECT_EQ(seats.Take(), std::nullopt);
    seats.Free(Seat::Blue);
    EXPECT_EQ(seats.Take(), Seat::Blue);
    PadSeats reversed({2, 1});
    EXPECT_EQ(reversed.Take(), Seat::Red);
    EXPECT_EQ(reversed.Take(), Seat::Blue);
    // An empty entry is a pad slot switched off, so the first pad gets the next seat in the list.
    PadSeats redOnly({std::nullopt, 2});
    EXPECT_EQ(redOnly.Take(), Seat::Red);
    EXPECT_EQ(redOnly.Take(), std::nullopt);
}

}  // namespace
}  // namespace vandrel
