/*
 * Feeds lines of a [keys] section through ReadKeyBindings into a Keymap and checks which code
 * Translate then gives for key events made by hand. Parse runs that path and keeps the problems
 * beside the keymap, so a test can check what was refused and what still steers. Line makes the
 * input with a chosen line number, which the problems must carry back. Key makes the event, with a
 * scancode where the layout goes by position. No window or SDL video is needed, and one test
 * insists that video is down.
 */
#include "shell/input/keymap.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/config/keys_section.h"

namespace vandrel {
namespace {

// The scancode may be left out while the layout goes by label, since the keycode decides there.
// Tests of the position layout must give both.
SDL_Keysym Key(SDL_Keycode sym, SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN) {
    SDL_Keysym key{};
    key.sym = sym;
    key.scancode = scancode;
    return key;
}

// The outcome of one reading: a refused line shows up in problems, and the keymap is usable all
// the same.
struct Parsed {
    Keymap keymap;
    std::vector<SettingsProblem> problems;
};

// The lines of a [keys] section, numbered as given.
Parsed Parse(const std::vector<SettingLine>& section) {
    Parsed parsed;
    // ReadKeyBindings fills problems through the reference while it returns the bindings, so both
    // halves come from the same reading.
    parsed.keymap = Keymap(ReadKeyBindings(section, parsed.problems));
    return parsed;
}

SettingLine Line(int line, std::string key, std::string value) {
    return {line, "keys", std::move(key), std::move(value)};
}

TEST(Keymap, DefaultGivesTheSameCodeAsTheUsualTranslationForEveryKey) {
    const Keymap keymap;  // the defaults, by label
    for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
        // Scancodes that have no key in SDL's table give SDLK_UNKNOWN and are compared too, so the
        // two translations must also agree on keys that mean nothing.
        const SDL_Keycode sym = SDL_GetKeyFromScancode(SDL_Scancode(scancode));
        const SDL_Keysym key = Key(sym, SDL_Scancode(scancode));
        EXPECT_EQ(keymap.Translate(key), TranslateKey(key)) << SDL_GetKeyName(sym);
    }
}

TEST(Keymap, EachDirectionHasItsPlayersCode) {
    // Blue steers with the arrows and Red with W, A, S and D. The other tests rest on these codes:
    // a rebound key gives its direction's code, not its own.
    EXPECT_EQ(CodeOf(Seat::Blue, Direction::Up), key::Up);
    EXPECT_EQ(CodeOf(Seat::Blue, Direction::Left), key::Left);
    EXPECT_EQ(CodeOf(Seat::Red, Direction::Down), key::S);
    EXPECT_EQ(CodeOf(Seat::Red, Direction::Right), key::D);
}

TEST(Keymap, BindingReplacesTheDefaultKeyAndTheOldKeyStopsSteering) {
    const Parsed parsed = Parse({Line(3, "red.up", "I"), Line(4, "blue.left", "Keypad 4")});
    EXPECT_TRUE(parsed.problems.empty());
    const Keymap& keymap = parsed.keymap;
    EXPECT_EQ(keymap.Translate(Key(SDLK_i)), key::W);
    // W must give nothing here, not its own letter: key::W is the code for red.up, so passing it
    // on would let the old key go on steering.
    EXPECT_EQ(keymap.Translate(Key(SDLK_w)), std::nullopt);
    EXPECT_EQ(keymap.Translate(Key(SDLK_KP_4)), key::Left);
    EXPECT_EQ(keymap.Translate(Key(SDLK_LEFT)), std::nullopt);
    // Untouched directions and other keys stay as they were.
    EXPECT_EQ(keymap.Translate(Key(SDLK_a)), key::A);
    EXPECT_EQ(keymap.Translate(Key(SDLK_UP)), key::Up);
    EXPECT_EQ(keymap.Translate(Key(SDLK_RETURN)), key::Return);
    // Q steers nothing, so it must come out just as TranslateKey alone would give it.
    EXPECT_EQ(keymap.Translate(Key(SDLK_q)), TranslateKey(Key(SDLK_q)));
}

TEST(Keymap, SwappingTwoKeysIsNoConflict) {
    const Parsed parsed = Parse({Line(1, "blue.up", "w"), Line(2, "red.up", "up")});
    EXPECT_TRUE(parsed.problems.empty());
    EXPECT_EQ(parsed.keymap.Translate(Key(SDLK_w)), key::Up);
    EXPECT_EQ(parsed.keymap.Translate(Key(SDLK_UP)), key::W);
}

TEST(Keymap, PositionLayoutReadsScancodesWhateverTheKeyPrints) {
    const Parsed parsed = Parse({Line(1, "layout", "position")});
    EXPECT_TRUE(parsed.problems.empty());
    // On AZERTY the key where QWERTY has W prints Z; the one printing W sits where Z is.
    EXPECT_EQ(parsed.keymap.Translate(Key(SDLK_z, SDL_SCANCODE_W)), key::W);
    // This key prints W but lies where nothing steers. Passing on its letter would give key::W and
    // move Red from the wrong place.
    EXPECT_EQ(parsed.keymap.Translate(Key(SDLK_w, SDL_SCANCODE_Z)), std::nullopt);
    EXPECT_EQ(parsed.keymap.Translate(Key(SDLK_q, SDL_SCANCODE_A)), key::A);
    EXPECT_EQ(parsed.keymap.Translate(Key(SDLK_UP, SDL_SCANCODE_UP)), key::Up);
    const Parsed moved = Parse({Line(1, "layout", "position"), Line(2, "red.up", "I")});
    EXPECT_EQ(moved.keymap.Translate(Key(SDLK_i, SDL_SCANCODE_I)), key::W);
    // With red.up moved to I, the key at W's position is an ordinary key again and gives the
    // letter it prints, Z, not the one QWERTY has there.
    EXPECT_EQ(moved.keymap.Translate(Key(SDLK_z, SDL_SCANCODE_W)), KeyCode{'Z'});
}

TEST(Keymap, EachBadLineIsOneProblemAtItsLineAndTheRestHolds) {
    struct Case {
        std::vector<SettingLine> section;
        int line;
        std::string problem;  // how the one problem starts
    };
    // Each section pairs one bad line with the good "red.down = K", so every case can check that
    // the good line survives, whether it stands before or after the bad one.
    const std::vector<Case> cases{
        {{Line(7, "red.up", "Bogus"), Line(8, "red.down", "K")}, 7, "no key is named 'Bogus'"},
        {{Line(5, "green.up", "K"), Line(8, "red.down", "K")}, 5, "unknown key 'green.up'"},
        {{Line(2, "layout", "sideways"), Line(8, "red.down", "K")}, 2, "layout must be"},
        {{Line(4, "blue.up", "Return"), Line(8, "red.down", "K")}, 4, "Return stays Enter"},
        {{Line(4, "blue.up", "Keypad Enter"), Line(8, "red.down", "K")}, 4, "Keypad Enter stays"},
        {{Line(3, "red.up", "F11"), Line(8, "red.down", "K")}, 3, "F11 switches fullscreen"},
        {{Line(3, "blue.left", "Escape"), Line(8, "red.down", "K")}, 3, "Escape leaves fullscreen"},
        // Two lines for one key: the later one goes.
        {{Line(8, "red.down", "K"), Line(9, "blue.down", "K")}, 9, "K already steers red.down"},
        // A key another direction keeps by default: the line goes, the default stays.
        {{Line(8, "red.down", "K"), Line(10, "blue.up", "A")}, 10, "A already steers red.left"},
    };
    for (const Case& c : cases) {
        const Parsed parsed = Parse(c.section);
        ASSERT_EQ(parsed.problems.size(), 1U) << c.problem;
        EXPECT_EQ(parsed.problems[0].line, c.line) << c.problem;
        // rfind with position 0 can match at the start alone, so this tests a prefix and leaves
        // the rest of the message free.
        EXPECT_EQ(parsed.problems[0].message.rfind(c.problem, 0), 0U) << parsed.problems[0].message;
        EXPECT_EQ(parsed.keymap.Translate(Key(SDLK_k)), key::S) << c.problem;
        // Up and A are the defaults of blue.up and red.left. They must hold in each case, also
        // where the bad line tried to rebind blue.up or to take A from red.left.
        EXPECT_EQ(parsed.keymap.Translate(Key(SDLK_UP)), key::Up) << c.problem;
        EXPECT_EQ(parsed.keymap.Translate(Key(SDLK_a)), key::A) << c.problem;
    }
}

// By position, the keys are told by scancode, and SDL names no key for a scancode before its
// video is up, as when the settings are read: Enter and F11 must still be refused.
TEST(Keymap, ByPositionEnterAndTheWindowsKeysAreKeptToo) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Return", "Return stays Enter"},
        {"Keypad Enter", "Keypad Enter stays Enter"},
        {"F11", "F11 switches fullscreen"},
        {"Escape", "Escape leaves fullscreen"},
    };
    // SDL_WasInit gives the set bits of the subsystems asked for, so 0 means video is down. With
    // video up the case would pass without trying what it is for.
    ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0U) << "the case needs SDL's video down";
    for (const auto& [name, problem] : cases) {
        const Parsed parsed = Parse({Line(1, "layout", "position"), Line(2, "red.up", name)});
        ASSERT_EQ(parsed.problems.size(), 1U) << name;
        EXPECT_EQ(parsed.problems[0].line, 2) << name;
        EXPECT_EQ(parsed.problems[0].message, problem);
        EXPECT_EQ(parsed.keymap.Translate(Key(SDLK_RETURN, SDL_SCANCODE_RETURN)), key::Return)
            << name;
        // The refused line leaves red.up on its default, which by position is the scancode of W.
        EXPECT_EQ(parsed.keymap.Translate(Key(SDLK_w, SDL_SCANCODE_W)), key::W) << name;
    }
}

TEST(Keymap, ADroppedLineGivesItsDirectionTheDefaultBackAndThatCanClashInTurn) {
    // Line 2 goes for K; blue.down takes Down back, which line 3 had given to red.left.
    const Parsed parsed =
        Parse({Line(1, "red.up", "K"), Line(2, "blue.down", "K"), Line(3, "red.left", "Down")});
    ASSERT_EQ(parsed.problems.size(), 2U);
    EXPECT_EQ(parsed.problems[0].line, 2);
    EXPECT_EQ(parsed.problems[0].message.rfind("K already steers red.up", 0), 0U);
    EXPECT_EQ(parsed.problems[1].line, 3);
    EXPECT_EQ(parsed.problems[1].message.rfind("Down already steers blue.down", 0), 0U);
    EXPECT_EQ(parsed.keymap.Translate(Key(SDLK_k)), key::W);
    EXPECT_EQ(parsed.keymap.Translate(Key(SDLK_DOWN)), key::Down);
    // Having lost Down, red.left goes back to A. Nobody else has taken A, so the chain ends there.
    EXPECT_EQ(parsed.keymap.Translate(Key(SDLK_a)), key::A);
}

}  // namespace
}  // namespace vandrel
