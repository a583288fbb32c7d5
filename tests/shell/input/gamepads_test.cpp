/*
 * Drives virtual SDL controllers through Input and checks the key codes, match speeds, repeat
 * deadlines, seats and rumbles that result; further tests load mapping files through Gamepads and
 * detect jolts across a match tick. With the Pads fixture, a test changes a pad's state, Pump
 * polls and drains SDL's queue, and a listener gathers the codes until Heard takes them. Time
 * moves when a test changes now, so deadlines can be compared exactly. SDL's event queue, hints
 * and mapping table belong to the process, so tests flush or reset what they share. Mappings must
 * be queried while a Gamepads object is open.
 */
#include "shell/input/gamepads.h"
#include "shell/input/pad_mappings.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdio>
#include <functional>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "engine/match.h"
#include "shell/input/input.h"
#include "shell/input/tick_jolts.h"
#include "tests/engine/fake_platform.h"
#include "tests/shell/input/virtual_pad.h"

namespace vandrel {
namespace {

using namespace std::chrono_literals;
using Time = Input::Time;
using test::VirtualPad;
const Time Start = Time(1000s);
// At 30 pushes a second this is about 33.3 ms. Tests that open pads with the default settings
// expect this spacing.
const PadRepeat::Duration Period = RepeatPeriod(30);

// A match in play with pads going through the game's own input, on a clock the test moves.
class Pads : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        // Drops events left in the process-wide queue by earlier tests, which could name pads that
        // no longer exist.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        // Puts the match in play without calling Load: a fighter at zero health would mean a
        // decided game, where Enter starts a new one.
        match.Blue.Health = match.Red.Health = StartHealth;
        input.Listen([this](KeyCode code, Time) { heard.push_back(code); });
    }
    // SDL counts the starts of a subsystem, so this quit pairs with the init in SetUp.
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER); }

    // Pumps once after opening, so pads plugged in beforehand are seated and any direction they
    // already hold is heard before the test goes on.
    void Open(const GamepadOptions& settings = {}) {
        input.OpenPads(settings);
        Pump();
    }
    // What the window's loop does at a tick: reads the pads, then hands on every other event.
    void Pump() { Deliver(input); }
    // Takes the input as a parameter so that a test can drive one of its own. Draining removes
    // events from the shared queue, so what one input receives here another will not see. Poll and
    // the events get the same time, which makes a new press and its deadline count from now.
    void Deliver(Input& to) {
        to.Poll(now);
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            to.HandleEvent(event, now);
        }
    }
    std::optional<Seat> SeatOf(const VirtualPad& pad) const {
        // Pads() is null when both seats are off, so call this after opening with at least one
        // seat in use.
        return input.Pads()->SeatOf(pad.Id());
    }
    // The presses heard since the last call.
    std::vector<KeyCode> Heard() { return std::exchange(heard, {}); }

    // The order of these members matters: match is built from platform and input from match, and
    // members are initialised in the order they are declared.
    test::FakePlatform platform;
    Match match{platform};
    Input input{match, Keymap()};
    Time now = Start;
    std::vector<KeyCode> heard;
};

TEST_F(Pads, SeatsGoBlueThenRedAThirdPadWaitsAndAFreedSeatGoesToTheNextPadPluggedIn) {
    VirtualPad first;
    Open();
    EXPECT_EQ(SeatOf(first), Seat::Blue);
    VirtualPad second;
    Pump();
    EXPECT_EQ(SeatOf(second), Seat::Red);
    VirtualPad third;
    Pump();
    EXPECT_EQ(SeatOf(third), std::nullopt);

    // Mid-game: Blue's pad goes, the waiting one stays idle, the next one plugged in steers Blue.
    match.Tick();
    first.Unplug();
    Pump();
    EXPECT_EQ(SeatOf(third), std::nullopt);
    // The waiting pad was connected when Blue's seat came free but was not moved into it, so its
    // press must give no code.
    third.SetButton(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    Pump();
    EXPECT_EQ(Heard(), std::vector<KeyCode>{});
    VirtualPad fourth;
    Pump();
    EXPECT_EQ(SeatOf(fourth), Seat::Blue);
    fourth.SetButton(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    second.SetButton(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
    Pump();
    std::vector<KeyCode> pressed = Heard();
    // The two presses come from different pads in one pump; sorting keeps the test from depending
    // on which is read first.
    std::sort(pressed.begin(), pressed.end());
    EXPECT_EQ(pressed, (std::vector<KeyCode>{key::Right, key::S}));
    // Right and Down are the positive directions. The exact value also shows that the press moved
    // the fighter of its own seat by one impulse.
    EXPECT_EQ(match.Blue.SpeedX, KeyImpulse);
    EXPECT_EQ(match.Red.SpeedY, KeyImpulse);
}

TEST_F(Pads, SettingsFixTheOrderOfTheSeatsOrTurnOneOff) {
    struct Case {
        // Holds the pad number for Blue, then for Red, counted from 1. With {2, 1} the second pad
        // steers Blue and the first Red; nullopt turns that seat off, so {nullopt, 1} gives the
        // first pad to Red and leaves the second without a seat.
        PadSeats::Order order;
        std::optional<Seat> first;
        std::optional<Seat> second;
    };
    for (const Case c :
         {Case{{2, 1}, Seat::Red, Seat::Blue}, Case{{1, std::nullopt}, Seat::Blue, std::nullopt},
          Case{{std::nullopt, 1}, Seat::Red, std::nullopt}}) {
        // A new Input for each case starts with empty seats, and the pads are created afterwards
        // so that they arrive in a known order.
        Input own(match, Keymap());
        GamepadOptions settings;
        settings.seats = c.order;
        own.OpenPads(settings);
        VirtualPad first;
        VirtualPad second;
        Deliver(own);
        EXPECT_EQ(own.Pads()->SeatOf(first.Id()), c.first);
        EXPECT_EQ(own.Pads()->SeatOf(second.Id()), c.second);
    }
    GamepadOptions off;
    off.seats = {std::nullopt, std::nullopt};
    input.OpenPads(off);
    // With both seats off there is no Gamepads object at all, so callers must be ready for null.
    EXPECT_EQ(input.Pads(), nullptr);
}

TEST_F(Pads, APressIsOnePushAndAHeldDirectionRepeatsAfterTheDelayAtTheRate) {
    VirtualPad blue;
    VirtualPad red;
    Open();
    blue.SetButton(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    Pump();
    EXPECT_EQ(Heard(), std::vector<KeyCode>{key::Up});
    // Up is negative Y, so the impulse is subtracted.
    EXPECT_EQ(match.Blue.SpeedY, -KeyImpulse);
    EXPECT_EQ(input.NextDeadline(), Start + 500ms);

    // The deadline is inclusive: one nanosecond before it nothing is pushed, and exactly on it the
    // first repeat comes.
    now = Start + 500ms - 1ns;
    input.Poll(now);
    EXPECT_EQ(Heard(), std::vector<KeyCode>{});
    now = Start + 500ms;
    input.Poll(now);
    EXPECT_EQ(Heard(), std::vector<KeyCode>{key::Up});
    EXPECT_EQ(input.NextDeadline(), Start + 500ms + Period);
    now += Period;
    input.Poll(now);
    EXPECT_EQ(Heard(), std::vector<KeyCode>{key::Up});
    // A stall of a second gives one repeat, not thirty, and the grid stays where it was.
    now += 1s;
    input.Poll(now);
    EXPECT_EQ(Heard(), std::vector<KeyCode>{key::Up});
    // The clock is now 1 s, or 30 periods, past the repeat at 500 ms + Period. That is 31 periods
    // after the first repeat, so the next grid point is the 32nd. Counting from the late poll
    // instead would let the grid drift.
    EXPECT_EQ(input.NextDeadline(), Start + 500ms + 32 * Period);

    // Red's pad gives Red's codes, with its own timer.
    red.SetButton(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    // The clock has not moved since Blue's last repeat, so Red's new press is the one code to be
    // heard although Blue still holds Up.
    Pump();
    EXPECT_EQ(Heard(), std::vector<KeyCode>{key::A});
    EXPECT_EQ(match.Red.SpeedX, -KeyImpulse);

    blue.SetButton(SDL_CONTROLLER_BUTTON_DPAD_UP, false);
    red.SetButton(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);
    Pump();
    // Never stands for no repeat waiting. It returns once both pads have let go; while either
    // holds a direction there is a deadline.
    EXPECT_EQ(input.NextDeadline(), PadRepeat::Never);
    now += 10s;
    input.Poll(now);
    EXPECT_EQ(Heard(), std::vector<KeyCode>{});
}

TEST_F(Pads, ADirectionHeldAsThePadArrivesIsPressedAtOnce) {
    VirtualPad blue;
    // Set before the pads are opened, so the direction has to be found from the pad's state on
    // arrival. Negative Y is up, and -32768 is the lowest value the axis can take.
    blue.SetAxis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
    Open();
    EXPECT_EQ(Heard(), std::vector<KeyCode>{key::Up});
    // The delay counts from the moment the pad was taken in, the first time the input knew of the
    // hold.
    EXPECT_EQ(input.NextDeadline(), Start + 500ms);
    blue.SetAxis(SDL_CONTROLLER_AXIS_LEFTY, -32768);  // the same state again gives no push
    Pump();
    EXPECT_EQ(Heard(), std::vector<KeyCode>{});
}

TEST_F(Pads, RepeatSettingsSetTheDelayAndTheRate) {
    VirtualPad blue;
    GamepadOptions settings;
    settings.repeatDelay = 250ms;
    settings.repeatRate = 10;
    Open(settings);
    blue.SetButton(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
    Pump();
    EXPECT_EQ(input.NextDeadline(), Start + 250ms);
    now = Start + 250ms;
    input.Poll(now);
    // Ten repeats a second are 100 ms apart, so after the first one at 250 ms the next is due at
    // 350 ms.
    EXPECT_EQ(input.NextDeadline(), Start + 350ms);
    EXPECT_EQ(Heard(), (std::vector<KeyCode>{key::Down, key::Down}));
}

TEST_F(Pads, UnpluggingAHeldPadStopsItsRepeatsAtOnce) {
    auto blue = std::make_unique<VirtualPad>();
    Open();
    blue->SetAxis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    Pump();
    now = Start + 500ms;
    input.Poll(now);
    EXPECT_EQ(Heard(), (std::vector<KeyCode>{key::Right, key::Right}));
    // The stick is never brought back to the centre: the removal itself has to release the
    // direction and clear its timer.
    blue->Unplug();
    Pump();
    EXPECT_EQ(input.NextDeadline(), PadRepeat::Never);
    // Polls for about 3.3 s at the repeat spacing, so a timer that outlived the pad would be
    // heard.
    for (int i = 0; i < 100; ++i) {
        now += Period;
        input.Poll(now);
    }
    EXPECT_EQ(Heard(), std::vector<KeyCode>{});
}

TEST_F(Pads, TheStickHasADeadZoneWithHysteresisAndItsDiagonalsPressTwoDirections) {
    // The clock stands still in this test, so every code heard is a fresh press and not a repeat.
    VirtualPad blue;
    Open();
    struct Step {
        Sint16 x;
        Sint16 y;
        std::vector<KeyCode> pushes;  // sorted
        bool held;                    // whether a repeat is waiting afterwards
    };
    // Each step starts from the state the last one left, so their order matters. A press begins
    // somewhere between 15000 and 17000 and ends somewhere between 13000 and 11000: 13000 counts
    // as held because 17000 came before it. The diagonal's -23170 on both axes is a full tilt, as
    // 32767 divided by the square root of 2 is about 23170.
    const std::vector<Step> steps{
        {15000, 0, {}, false},                         // inside the dead zone
        {17000, 0, {key::Right}, true},                // out of it
        {13000, 0, {}, true},                          // back a little: still held, no chatter
        {11000, 0, {}, false},                         // well back: released
        {17000, 0, {key::Right}, true},                // out again: a new push
        {-17000, 0, {key::Left}, true},                // straight across
        {0, 0, {}, false},                             // resting
        {-23170, -23170, {key::Left, key::Up}, true},  // a diagonal presses both
        {-32768, 0, {}, true},                         // onto one axis: Left stays held, Up lets go
        {0, 32767, {key::Down}, true},
        {0, 0, {}, false},
    };
    for (const Step& step : steps) {
        // Both axes are set before the pump, so the stick is not read halfway through a move with
        // one axis still at its old value.
        blue.SetAxis(SDL_CONTROLLER_AXIS_LEFTX, step.x);
        blue.SetAxis(SDL_CONTROLLER_AXIS_LEFTY, step.y);
        Pump();
        std::vector<KeyCode> pushes = Heard();
        std::sort(pushes.begin(), pushes.end());
        EXPECT_EQ(pushes, step.pushes) << step.x << ", " << step.y;
        // A waiting deadline is the visible sign of a held direction. It tells a hold without a
        // new push from a release, which both give an empty list.
        EXPECT_EQ(input.NextDeadline() != PadRepeat::Never, step.held) << step.x << ", " << step.y;
    }
    // The D-pad and the stick hold one direction together: no second push while both hold it,
    // and it stays held until both let go.
    blue.SetAxis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    Pump();
    blue.SetButton(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    Pump();
    blue.SetAxis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    Pump();
    // Covers three pumps: stick right, D-pad right as well, stick released. Letting go of one
    // source while the other holds must neither release the direction nor push it again.
    EXPECT_EQ(Heard(), std::vector<KeyCode>{key::Right});
    EXPECT_NE(input.NextDeadline(), PadRepeat::Never);
    blue.SetButton(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
    Pump();
    EXPECT_EQ(input.NextDeadline(), PadRepeat::Never);
}

TEST_F(Pads, StartAndAAreEnterAndStartANewGameOnlyOnceTheGameIsDecided) {
    VirtualPad blue;
    VirtualPad red;
    Open();
    // Pumps after the press and again after the release, so the input gets to see the button down;
    // changing it twice before one pump could hide the press.
    const auto press = [&](VirtualPad& pad, SDL_GameControllerButton button) {
        pad.SetButton(button, true);
        Pump();
        pad.SetButton(button, false);
        Pump();
    };
    press(blue, SDL_CONTROLLER_BUTTON_START);
    press(red, SDL_CONTROLLER_BUTTON_A);
    press(red, SDL_CONTROLLER_BUTTON_B);
    // Three presses give two codes: B is not bound to Enter. The code is the same for both seats.
    EXPECT_EQ(Heard(), (std::vector<KeyCode>{key::Return, key::Return}));
    EXPECT_EQ(platform.randomizeCount, 0);  // in play, Enter does nothing

    // Zero health decides the game, which is what lets Enter start a new one.
    match.Red.Health = 0;
    // Queued before the press, because the new game starts inside it and may draw from them.
    platform.randoms = {0.5F, 0.5F, 0.25F, 0.25F};
    press(red, SDL_CONTROLLER_BUTTON_A);
    EXPECT_EQ(platform.randomizeCount, 1);
    EXPECT_EQ(match.Red.Health, StartHealth);
    EXPECT_EQ(input.NextDeadline(), PadRepeat::Never);  // buttons never repeat
}

TEST_F(Pads, RumbleGoesToThePadOfThatPlayerOnlyAndCanBeTurnedOff) {
    VirtualPad blue;
    VirtualPad red;
    // A third pad gets no seat, so it must stay still whichever player is shaken.
    VirtualPad spare;
    Open();
    input.Rumble(Seat::Red);
    ASSERT_EQ(red.rumbles.size(), 1U);
    // Adds the two motors together, so the strength and the split between them can be tuned
    // without breaking the test.
    EXPECT_GT(red.rumbles[0].low + red.rumbles[0].high, 0);
    EXPECT_TRUE(blue.rumbles.empty());
    EXPECT_TRUE(spare.rumbles.empty());

    Input quiet(match, Keymap());
    GamepadOptions settings;
    settings.rumble = false;
    quiet.OpenPads(settings);
    Deliver(quiet);
    quiet.Rumble(Seat::Blue);
    quiet.Rumble(Seat::Red);
    EXPECT_TRUE(blue.rumbles.empty());
    // The count of 1 is left from the first Rumble above; the quiet input must not add to it.
    EXPECT_EQ(red.rumbles.size(), 1U);
}

TEST(PadMappings, AFileOfThePlayersOwnAddsItsMappingsAndAMissingOneIsSilent) {
    // A pad SDL cannot know: a made-up USB vendor and product.
    constexpr const char* Guid = "03000000de1100003412000000000000";
    // The tick count in the name keeps runs from meeting each other's files in the shared
    // temporary directory.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() /
        ("vandrel-pads-" + std::to_string(SDL_GetTicks64()) + "-gamecontrollerdb.txt");
    // The stream is a temporary, closed at the end of this statement, so the whole text is on disk
    // before the pads read it.
    std::ofstream(file) << "# a comment line\n"
                        << Guid << ",Garage pad,a:b1,b:b0,start:b9,dpup:h0.1,leftx:a0,platform:"
                        << SDL_GetPlatform() << ",\n";
    {
        GamepadOptions settings;
        settings.mappings = (file.parent_path() / "no-such-gamecontrollerdb.txt").string();
        // A path with no file behind it must not stop the pads from being constructed.
        Gamepads missing(settings, [](Seat, std::optional<Direction>, Gamepads::Time) {});
        settings.mappings = file.string();
        Gamepads pads(settings, [](Seat, std::optional<Direction>, Gamepads::Time) {});
        // The constructor has already read the file, so it can go now, before an assertion has a
        // chance to leave the test early.
        std::filesystem::remove(file);
        char* mapping = SDL_GameControllerMappingForGUID(SDL_JoystickGetGUIDFromString(Guid));
        ASSERT_NE(mapping, nullptr);
        EXPECT_NE(std::string(mapping).find("Garage pad,a:b1,b:b0"), std::string::npos) << mapping;
        // SDL hands over a string allocated for the caller, to be released with SDL_free.
        SDL_free(mapping);
    }
}

TEST(PadMappings, APipeOrADirectoryInTheFilesPlaceIsPassedOverUnread) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() /
        ("vandrel-pads-odd-" + std::to_string(SDL_GetTicks64()) + "-gamecontrollerdb.txt");
    const struct {
        const char* name;
        // Plain function pointers suffice since the lambdas capture nothing. Each returns whether
        // it managed to create the thing, which the loop asserts first.
        bool (*make)(const std::filesystem::path&);
    } cases[] = {
        // Opened for reading, a pipe would wait for a writer for ever.
        {"a pipe", [](const std::filesystem::path& p) { return mkfifo(p.c_str(), 0600) == 0; }},
        {"a directory",
         [](const std::filesystem::path& p) { return std::filesystem::create_directory(p); }},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.make(file)) << c.name;
        GamepadOptions settings;
        settings.mappings = file.string();
        // If the pipe were opened in the ordinary blocking way, the test would hang here rather
        // than fail.
        Gamepads pads(settings, [](Seat, std::optional<Direction>, Gamepads::Time) {});
        // Removes a pipe and an empty directory alike, which frees the path for the next case.
        std::filesystem::remove(file);
        EXPECT_EQ(pads.SeatOf(0), std::nullopt) << c.name;  // it is up, and took nothing
    }
}

TEST(PadMappings, SdlGameControllerConfigWinsOverTheFile) {
    constexpr const char* Guid = "03000000de1100003512000000000000";
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() /
        ("vandrel-pads-env-" + std::to_string(SDL_GetTicks64()) + "-gamecontrollerdb.txt");
    const std::string platform = std::string("platform:") + SDL_GetPlatform() + ",";
    // The first GUID is also set through the hint, the second is found in the file alone. The
    // second shows that the file was loaded, so the first can be put down to precedence and not to
    // an unread file.
    std::ofstream(file) << Guid << ",File pad,a:b0," << platform << "\n"
                        << "03000000de1100003612000000000000,Other file pad,a:b0," << platform
                        << "\n";
    const std::string environment = std::string(Guid) + ",Environment pad,a:b1,\n";
    // Has to be set before the pads are opened, so that both sources are present when the mappings
    // are loaded.
    SDL_SetHint(SDL_HINT_GAMECONTROLLERCONFIG, environment.c_str());
    {
        GamepadOptions settings;
        settings.mappings = file.string();
        Gamepads pads(settings, [](Seat, std::optional<Direction>, Gamepads::Time) {});
        std::filesystem::remove(file);
        for (const auto& [guid, name] :
             {std::pair{Guid, "Environment pad"},
              std::pair{"03000000de1100003612000000000000", "Other file pad"}}) {
            char* mapping = SDL_GameControllerMappingForGUID(SDL_JoystickGetGUIDFromString(guid));
            ASSERT_NE(mapping, nullptr) << guid;
            EXPECT_NE(std::string(mapping).find(name), std::string::npos) << mapping;
            SDL_free(mapping);
        }
    }
    // Hints last for the whole process; left in place, this one would reach the tests that follow.
    SDL_ResetHint(SDL_HINT_GAMECONTROLLERCONFIG);
}

// A mapping line for this platform of a made-up pad, its GUID told by number.
std::string MappingLine(int number, const std::string& rest = "a:b0,b:b1,start:b9,leftx:a0,") {
    // A GUID is 32 hexadecimal digits, plus one byte for the terminator.
    char guid[33];
    // The number fills eight digits in the middle: 1000 becomes 000003e8. Different numbers
    // therefore give different GUIDs of the same length.
    std::snprintf(guid, sizeof guid, "03000000de110000%08x00000000", number);
    return std::string(guid) + ",Pad " + std::to_string(number) + "," + rest +
           "platform:" + SDL_GetPlatform() + ",\n";
}

// Looks a number up by the GUID that MappingLine writes, so the two format strings must stay the
// same. SDL returns null for a GUID it has no mapping for.
bool Mapped(int number) {
    char guid[33];
    std::snprintf(guid, sizeof guid, "03000000de110000%08x00000000", number);
    char* mapping = SDL_GameControllerMappingForGUID(SDL_JoystickGetGUIDFromString(guid));
    SDL_free(mapping);
    return mapping != nullptr;
}

// What the pads say about a mapping file of the given text; check runs while they are open, as
// closing them forgets every mapping.
std::string SaidAbout(const std::filesystem::path& file, const std::string& text,
                      const std::function<void()>& check) {
    // Binary mode writes the newlines unchanged, so the file has exactly as many bytes as text,
    // which matters for the size bound.
    std::ofstream(file, std::ios::binary) << text;
    GamepadOptions settings;
    settings.mappings = file.string();
    ::testing::internal::CaptureStderr();
    Gamepads pads(settings, [](Seat, std::optional<Direction>, Gamepads::Time) {});
    // The capture spans the constructor alone, so what is returned was said while opening, and
    // output from check stays out of it.
    std::string said = ::testing::internal::GetCapturedStderr();
    std::filesystem::remove(file);
    // Must run before this function returns, since pads is destroyed then.
    check();
    return said;
}

// SDL takes mappings in time that grows with the square of their number: a file of a few
// megabytes held the start-up for seconds. Beyond a bound the beginning is read, said once.
TEST(PadMappings, AFileBeyondTheBoundsIsReadInItsBeginningWithOneWarning) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() /
        ("vandrel-pads-large-" + std::to_string(getpid()) + "-gamecontrollerdb.txt");
    std::string comments;
    // Each line is 1003 bytes, so the loop stops at most one line beyond MaxMappingBytes.
    while (comments.size() <= MaxMappingBytes) {
        comments += "# " + std::string(1000, '-') + "\n";
    }
    std::string many;
    // The bound is included on purpose: this makes MaxMappings + 1 lines, numbered 1000 to 1000 +
    // MaxMappings, and the last is the one that must be dropped.
    for (int i = 0; i <= MaxMappings; ++i) {
        many += MappingLine(1000 + i);
    }
    // The first case holds just two mappings with the long comments between them, so it is the
    // byte bound that cuts off the second one. The other case has no comments and goes one over
    // the number of mappings.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"beyond 1 MiB", MappingLine(1000) + comments + MappingLine(1000 + MaxMappings)},
        {"beyond the mappings", many},
    };
    for (const auto& [name, text] : cases) {
        // The name is captured by an initialiser because C++17 does not let a lambda capture a
        // structured binding directly.
        const std::string said = SaidAbout(file, text, [&name = name] {
            EXPECT_TRUE(Mapped(1000)) << name;
            EXPECT_FALSE(Mapped(1000 + MaxMappings)) << name << ": the end of the file was read";
        });
        // Compares the whole output, so a second warning or any other message would fail the test
        // too.
        EXPECT_EQ(said, "vandrel: " + file.string() + ": larger than a mapping database (1 MiB, " +
                            std::to_string(MaxMappings) +
                            " mappings for this platform); only its beginning is read\n")
            << name;
    }
}

TEST(PadMappings, LinesSdlRefusesAreCountedOnceAndTheRestHolds) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() /
        ("vandrel-pads-refused-" + std::to_string(getpid()) + "-gamecontrollerdb.txt");
    // The broken lines carry this platform's tag so that they count as meant for it and are
    // offered to SDL.
    const std::string platform = std::string("platform:") + SDL_GetPlatform() + ",";
    // SDL takes nearly any line; one without a name it refuses.
    const std::string said =
        SaidAbout(file,
                  "# pads of my own\n" + MappingLine(1) + "a broken line " + platform + "\n" +
                      MappingLine(2) + "another " + platform + "\n" +
                      "03000000de1100000300000000000000,Elsewhere,a:b0,platform:Nowhere,\n",
                  [] {
                      EXPECT_TRUE(Mapped(1));
                      // This mapping stands after the first broken line, so a refusal must not end
                      // the reading.
                      EXPECT_TRUE(Mapped(2));
                  });
    EXPECT_EQ(said.rfind("vandrel: " + file.string() + ": SDL refused 2 of its lines (line 3: ", 0),
              0U)
        << said;
    // One newline means one message for both refused lines.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

TEST(TickJolts, AWallShakesItsPlayerAndACrashShakesBoth) {
    test::FakePlatform platform;
    Match match(platform);
    // Blue's right edge is at 434 and its speed of 3 carries it further right, so the coming tick
    // meets the wall. Red is at rest in the open.
    match.Blue = {434 - BlockSize, 100, 3, 0, StartHealth};  // at the right wall
    match.Red = {200, 300, 0, 0, StartHealth};
    // Must be taken before Tick, as JoltsOf compares this state with the match after it.
    BeforeTick before = Before(match);
    match.Tick();
    TickJolts jolts = JoltsOf(before, match, false);
    EXPECT_TRUE(jolts.blue);
    EXPECT_FALSE(jolts.red);

    match.Red.Y = StripHeight;  // on the top wall
    before = Before(match);
    match.Tick();
    jolts = JoltsOf(before, match, false);
    // Blue hit its wall in the tick before; a jolt belongs to one tick and must not be reported
    // again.
    EXPECT_FALSE(jolts.blue);
    EXPECT_TRUE(jolts.red);

    // No tick runs between the two calls, so both jolts here come from the crash flag and not from
    // a wall.
    before = Before(match);
    jolts = JoltsOf(before, match, true);
    EXPECT_TRUE(jolts.blue && jolts.red);
}

}  // namespace
}  // namespace vandrel
