/*
 * Checks how key settings become a Keymap and how that map translates keys. Parse runs
 * FromSettings on a list of settings, each an action, a key name and a line number, and keeps the
 * map together with its warnings; Translate is then asked about single keys. The cases cover the
 * default map, rebinding, lookup by symbol or by position, and lines that are dropped because they
 * are wrong or clash with another. A dropped line leaves the rest of the section in force.
 */
#include "shell/keymap.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/key_translate.h"

namespace vandrel {
namespace {

// The scancode stays unknown unless given, which suits the lookups by symbol; the position layout
// needs it set.
SDL_Keysym Key(SDL_Keycode sym, SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN) {
    SDL_Keysym key{};
    key.sym = sym;
    key.scancode = scancode;
    return key;
}

struct Parsed {
    Keymap keymap;
    std::vector<std::string> warnings;
};

Parsed Parse(std::vector<Setting> section) {
    Parsed parsed;
    // The file name serves as the prefix of each warning, in front of the line number.
    parsed.keymap = Keymap::FromSettings(section, "settings.ini", parsed.warnings);
    return parsed;
}

TEST(Keymap, DefaultGivesTheSameCodeAsTheUsualTranslationForEveryKey) {
    const Keymap keymap;
    for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
        // The symbol comes from the layout SDL has at the moment, so the two fields agree as they
        // would in a real event.
        const SDL_Keycode sym = SDL_GetKeyFromScancode(SDL_Scancode(scancode));
        const SDL_Keysym key = Key(sym, SDL_Scancode(scancode));
        EXPECT_EQ(keymap.Translate(key), TranslateKey(key)) << SDL_GetKeyName(sym);
    }
}

TEST(Keymap, EachDirectionHasItsPlayersCode) {
    EXPECT_EQ(CodeOf(Seat::Blue, Direction::Up), key::Up);
    EXPECT_EQ(CodeOf(Seat::Blue, Direction::Left), key::Left);
    EXPECT_EQ(CodeOf(Seat::Red, Direction::Down), key::S);
    EXPECT_EQ(CodeOf(Seat::Red, Direction::Right), key::D);
}

TEST(Keymap, BindingReplacesTheDefaultKeyAndTheOldKeyStopsSteering) {
    const Parsed parsed = Parse({{"red.up", "I", 3}, {"blue.left", "Keypad 4", 4}});
    EXPECT_TRUE(parsed.warnings.empty());
    const Keymap& keymap = parsed.keymap;
    EXPECT_EQ(keymap.Translate(Key(SDLK_i)), key::W);
    EXPECT_EQ(keymap.Translate(Key(SDLK_w)), std::nullopt);
    EXPECT_EQ(keymap.Translate(Key(SDLK_KP_4)), key::Left);
    EXPECT_EQ(keymap.Translate(Key(SDLK_LEFT)), std::nullopt);
    // Untouched directions and other keys stay as they were.
    EXPECT_EQ(keymap.Translate(Key(SDLK_a)), key::A);
    EXPECT_EQ(keymap.Translate(Key(SDLK_UP)), key::Up);
    EXPECT_EQ(keymap.Translate(Key(SDLK_RETURN)), key::Return);
    // Q steers nothing, so it takes the usual translation.
    EXPECT_EQ(keymap.Translate(Key(SDLK_q)), TranslateKey(Key(SDLK_q)));
}

// Each line takes a key that the other direction has by default. Clashes therefore count only
// against the bindings that hold once both lines are read, as neither default is in use any more.
// The names also show that upper and lower case are treated alike.
TEST(Keymap, SwappingTwoKeysIsNoConflict) {
    const Parsed parsed = Parse({{"blue.up", "w", 1}, {"red.up", "up", 2}});
    EXPECT_TRUE(parsed.warnings.empty());
    EXPECT_EQ(parsed.keymap.Translate(Key(SDLK_w)), key::Up);
    EXPECT_EQ(parsed.keymap.Translate(Key(SDLK_UP)), key::W);
}

TEST(Keymap, PositionLayoutReadsScancodesWhateverTheKeyPrints) {
    const Parsed parsed = Parse({{"layout", "position", 1}});
    EXPECT_TRUE(parsed.warnings.empty());
    // On AZERTY the key where QWERTY has W prints Z; the one printing W sits where Z is.
    EXPECT_EQ(parsed.keymap.Translate(Key(SDLK_z, SDL_SCANCODE_W)), key::W);
    // This key prints W but sits at an unbound position. It gets nothing, because W's usual code
    // would steer red up from a second key.
    EXPECT_EQ(parsed.keymap.Translate(Key(SDLK_w, SDL_SCANCODE_Z)), std::nullopt);
    EXPECT_EQ(parsed.keymap.Translate(Key(SDLK_q, SDL_SCANCODE_A)), key::A);
    EXPECT_EQ(parsed.keymap.Translate(Key(SDLK_UP, SDL_SCANCODE_UP)), key::Up);
    const Parsed moved = Parse({{"layout", "position", 1}, {"red.up", "I", 2}});
    EXPECT_EQ(moved.keymap.Translate(Key(SDLK_i, SDL_SCANCODE_I)), key::W);
    // With red.up moved to I, the key at W's position is free and takes the code of the letter it
    // prints. Z steers nobody, so unlike the W above it is let through.
    EXPECT_EQ(moved.keymap.Translate(Key(SDLK_z, SDL_SCANCODE_W)), KeyCode{'Z'});
}

TEST(Keymap, EachBadLineWarnsOnceWithFileAndLineAndTheRestHolds) {
    struct Case {
        std::vector<Setting> section;
        std::string warning;  // the start of the one warning
    };
    const std::vector<Case> cases{
        {{{"red.up", "Bogus", 7}, {"red.down", "K", 8}}, "settings.ini:7: no key is named"},
        {{{"green.up", "K", 5}, {"red.down", "K", 8}}, "settings.ini:5: no such key action"},
        {{{"layout", "sideways", 2}, {"red.down", "K", 8}}, "settings.ini:2: layout is"},
        {{{"blue.up", "Return", 4}, {"red.down", "K", 8}}, "settings.ini:4: Return stays Enter"},
        // Two lines for one key: the later one goes.
        {{{"red.down", "K", 8}, {"blue.down", "K", 9}},
         "settings.ini:9: K already steers red.down"},
        // A key another direction keeps by default: the line goes, the default stays.
        {{{"red.down", "K", 8}, {"blue.up", "A", 10}},
         "settings.ini:10: A already steers red.left"},
    };
    for (const Case& c : cases) {
        const Parsed parsed = Parse(c.section);
        ASSERT_EQ(parsed.warnings.size(), 1U) << c.warning;
        // Finding the text at position 0 means the warning starts with it, so the wording after
        // that is left open.
        EXPECT_EQ(parsed.warnings[0].rfind(c.warning, 0), 0U) << parsed.warnings[0];
        EXPECT_EQ(parsed.keymap.Translate(Key(SDLK_k)), key::S) << c.warning;
        // In the cases where blue.up is the bad line, this shows the direction getting its default
        // key back.
        EXPECT_EQ(parsed.keymap.Translate(Key(SDLK_UP)), key::Up) << c.warning;
        EXPECT_EQ(parsed.keymap.Translate(Key(SDLK_a)), key::A) << c.warning;
    }
}

TEST(Keymap, ADroppedLineGivesItsDirectionTheDefaultBackAndThatCanClashInTurn) {
    // Line 2 goes for K; blue.down takes Down back, which line 3 had given to red.left.
    const Parsed parsed =
        Parse({{"red.up", "K", 1}, {"blue.down", "K", 2}, {"red.left", "Down", 3}});
    ASSERT_EQ(parsed.warnings.size(), 2U);
    EXPECT_EQ(parsed.warnings[0].rfind("settings.ini:2: K already steers red.up", 0), 0U)
        << parsed.warnings[0];
    EXPECT_EQ(parsed.warnings[1].rfind("settings.ini:3: Down already steers blue.down", 0), 0U)
        << parsed.warnings[1];
    EXPECT_EQ(parsed.keymap.Translate(Key(SDLK_k)), key::W);
    EXPECT_EQ(parsed.keymap.Translate(Key(SDLK_DOWN)), key::Down);
    // Having lost Down, red.left falls back to its own default, A, which no one else holds, and
    // the chain ends there.
    EXPECT_EQ(parsed.keymap.Translate(Key(SDLK_a)), key::A);
}

}  // namespace
}  // namespace vandrel
