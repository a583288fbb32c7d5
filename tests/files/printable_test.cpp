/*
 * Checks Printable against a table: a byte outside printable ASCII becomes one question mark, and
 * a text longer than the limit is cut to that many bytes and ends in three dots.
 */
#include "files/printable.h"

#include <gtest/gtest.h>

#include <string>

namespace vandrel {
namespace {

TEST(Printable, ShowsOnlyPrintableAsciiAndMarksACut) {
    struct Case {
        std::string text;
        std::size_t limit;
        std::string shown;
    };
    // The letter written \xc3\xbc is two bytes, hence two marks.
    const Case cases[] = {
        {"game.demo", std::string::npos, "game.demo"},
        {"", 0, ""},
        {std::string("a\0b", 3), std::string::npos, "a?b"},
        {"\x1b[2J\tend\x7f", std::string::npos, "?[2J?end?"},
        {"Spiele f\xc3\xbcr Zwei", std::string::npos, "Spiele f??r Zwei"},
        {"exactly", 7, "exactly"},
        {"one more", 7, "one mor..."},
        {"\x01\x02\x03", 2, "??..."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Printable(c.text, c.limit), c.shown) << c.text;
    }
}

}  // namespace
}  // namespace vandrel
