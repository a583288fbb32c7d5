/*
 * Turns one line of a script into a Command: the line is split into words, the first word picks
 * the kind, and just the fields of that kind are filled while the rest keep their defaults.
 * Argument counts and ranges are settled here, before a session acts on the command. Input that
 * breaks a rule ends in a ScriptError, so no half-filled command is returned.
 */
#include "replay/script.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "replay/state_line.h"

namespace vandrel::replay {

namespace {

// The count leaves out the command's own name in words[0], so words must not be empty. "size 640"
// has two words where three are needed, and throws.
void ExpectArguments(const std::vector<std::string_view>& words, std::size_t count) {
    if (words.size() != count + 1) {
        throw ScriptError(std::string(words[0]) + " takes " + std::to_string(count) +
                          (count == 1 ? " argument" : " arguments"));
    }
}

// Takes the whole line, so the six arguments include the colour and the numbers start at words[2].
Player ParsePlayer(const std::vector<std::string_view>& words) {
    ExpectArguments(words, 6);
    // A block can leave the float range (a wall doubles a huge speed), and a state line then
    // shows inf or nan; set reads those back, so every state line can be set again.
    Player player;
    player.X = ParseFloat(words[2], NonFinite::Accepted);
    player.Y = ParseFloat(words[3], NonFinite::Accepted);
    player.SpeedX = ParseFloat(words[4], NonFinite::Accepted);
    player.SpeedY = ParseFloat(words[5], NonFinite::Accepted);
    // The bounds make the narrowing lossless: 32768 throws here instead of wrapping to a negative
    // health.
    player.Health = static_cast<std::int16_t>(ParseWhole(words[6], INT16_MIN, INT16_MAX));
    return player;
}

}  // namespace

std::optional<Command> ParseLine(std::string_view line) {
    const std::vector<std::string_view> words = SplitWords(line);
    if (words.empty() || words[0].front() == '#') {
        return std::nullopt;
    }
    const std::string_view name = words[0];
    Command command;
    using Kind = Command::Kind;
    if (name == "size") {
        ExpectArguments(words, 2);
        command.kind = Kind::Size;
        command.width = ParseFloat(words[1]);
        command.height = ParseFloat(words[2]);
        if (command.width <= 0 || command.height <= 0) {
            throw ScriptError("the playfield size must be above 0");
        }
    } else if (name == "rnd") {
        command.kind = Kind::Rnd;
        for (std::size_t i = 1; i < words.size(); ++i) {
            const float r = ParseFloat(words[i]);
            // Tested after rounding to float, so 0.99999999, which becomes 1.0f, is refused.
            if (!(r >= 0 && r < 1)) {
                throw ScriptError("random number out of range [0, 1): " + Excerpt(words[i]));
            }
            command.randoms.push_back(r);
        }
    } else if (name == "load") {
        ExpectArguments(words, 0);
        command.kind = Kind::Load;
    } else if (name == "set") {
        // Checked before the argument count, so that words[1] can be read and a bare "set" gets
        // this message.
        if (words.size() < 2 || (words[1] != "blue" && words[1] != "red")) {
            throw ScriptError("set takes blue or red");
        }
        command.kind = Kind::Set;
        command.red = words[1] == "red";
        command.player = ParsePlayer(words);
    } else if (name == "key") {
        ExpectArguments(words, 1);
        command.kind = Kind::Key;
        command.key = static_cast<KeyCode>(ParseWhole(words[1], 0, UINT16_MAX));
    } else if (name == "tick") {
        // A bare "tick" means one tick, so the count is enforced only when there are too many
        // words.
        if (words.size() > 2) {
            ExpectArguments(words, 1);
        }
        command.kind = Kind::Tick;
        command.count = words.size() == 2 ? ParseWhole(words[1], 1, INT32_MAX) : 1;
    } else if (name == "state") {
        ExpectArguments(words, 0);
        command.kind = Kind::State;
    } else if (name == "expect") {
        if (words.size() != StateWords + 1) {
            throw ScriptError("expect takes a whole state line (" + std::to_string(StateWords) +
                              " words)");
        }
        command.kind = Kind::Expect;
        // Joining with single spaces lets a script align its columns freely. The comparison is
        // still one of text: "1.0" does not match a printed "1".
        for (std::size_t i = 1; i < words.size(); ++i) {
            command.expected += words[i];
            command.expected += i + 1 < words.size() ? " " : "";
        }
    } else {
        throw ScriptError("unknown command: " + Excerpt(name));
    }
    return command;
}

}  // namespace vandrel::replay
