#include "shell/config/keys_section.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/input/keymap.h"
#include "tests/shell/input/keysym.h"

namespace vandrel {
namespace {

struct Parsed {
    Keymap keymap;
    std::vector<SettingsProblem> problems;
};

// The lines of a [keys] section, numbered as given.
Parsed Parse(const std::vector<SettingLine>& section) {
    Parsed parsed;
    parsed.keymap = Keymap(ReadKeyBindings(section, parsed.problems));
    return parsed;
}

SettingLine Line(int line, std::string key, std::string value) {
    return {line, "keys", std::move(key), std::move(value)};
}

// The lines that the keymap's own tests bind by hand, read from the section: SDL's key names in
// any case, and the layout.
TEST(KeysSection, KeyNamesAndTheLayoutAreReadIntoTheBindings) {
    using Binding = std::pair<Layout, std::int32_t>;
    const auto bound = [](const std::vector<SettingLine>& section, Seat seat, Direction direction) {
        std::vector<SettingsProblem> problems;
        const KeyBindings bindings = ReadKeyBindings(section, problems);
        EXPECT_TRUE(problems.empty()) << problems.front().message;
        return Binding(bindings.layout, bindings.keys[ActionIndex(seat, direction)]);
    };
    const std::vector<SettingLine> moved{Line(3, "red.up", "I"), Line(4, "blue.left", "Keypad 4")};
    EXPECT_EQ(bound(moved, Seat::Red, Direction::Up), Binding(Layout::Label, SDLK_i));
    EXPECT_EQ(bound(moved, Seat::Blue, Direction::Left), Binding(Layout::Label, SDLK_KP_4));
    EXPECT_EQ(bound(moved, Seat::Red, Direction::Down), Binding(Layout::Label, SDLK_s));
    const std::vector<SettingLine> swapped{Line(1, "blue.up", "w"), Line(2, "red.up", "up")};
    EXPECT_EQ(bound(swapped, Seat::Blue, Direction::Up), Binding(Layout::Label, SDLK_w));
    EXPECT_EQ(bound(swapped, Seat::Red, Direction::Up), Binding(Layout::Label, SDLK_UP));
    const std::vector<SettingLine> byPosition{Line(1, "layout", "position"),
                                              Line(2, "red.up", "I")};
    EXPECT_EQ(bound(byPosition, Seat::Red, Direction::Up),
              Binding(Layout::Position, SDL_SCANCODE_I));
    EXPECT_EQ(bound(byPosition, Seat::Red, Direction::Left),
              Binding(Layout::Position, SDL_SCANCODE_A));
}

TEST(KeysSection, EachBadLineIsOneProblemAtItsLineAndTheRestHolds) {
    struct Case {
        std::vector<SettingLine> section;
        int line;
        std::string problem;  // how the one problem starts
    };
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
        EXPECT_EQ(parsed.problems[0].message.rfind(c.problem, 0), 0U) << parsed.problems[0].message;
        EXPECT_EQ(parsed.keymap.Translate(Key(SDLK_k)), key::S) << c.problem;
        EXPECT_EQ(parsed.keymap.Translate(Key(SDLK_UP)), key::Up) << c.problem;
        EXPECT_EQ(parsed.keymap.Translate(Key(SDLK_a)), key::A) << c.problem;
    }
}

// By position, the keys are told by scancode, and SDL names no key for a scancode before its
// video is up, as when the settings are read: Enter and F11 must still be refused.
TEST(KeysSection, ByPositionEnterAndTheWindowsKeysAreKeptToo) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Return", "Return stays Enter"},
        {"Keypad Enter", "Keypad Enter stays Enter"},
        {"F11", "F11 switches fullscreen"},
        {"Escape", "Escape leaves fullscreen"},
    };
    ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0U) << "the case needs SDL's video down";
    for (const auto& [name, problem] : cases) {
        const Parsed parsed = Parse({Line(1, "layout", "position"), Line(2, "red.up", name)});
        ASSERT_EQ(parsed.problems.size(), 1U) << name;
        EXPECT_EQ(parsed.problems[0].line, 2) << name;
        EXPECT_EQ(parsed.problems[0].message, problem);
        EXPECT_EQ(parsed.keymap.Translate(Key(SDLK_RETURN, SDL_SCANCODE_RETURN)), key::Return)
            << name;
        EXPECT_EQ(parsed.keymap.Translate(Key(SDLK_w, SDL_SCANCODE_W)), key::W) << name;
    }
}

TEST(KeysSection, ADroppedLineGivesItsDirectionTheDefaultBackAndThatCanClashInTurn) {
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
    EXPECT_EQ(parsed.keymap.Translate(Key(SDLK_a)), key::A);
}

}  // namespace
}  // namespace vandrel
