// Where a joiner goes, as the game's command line and vandrel-trace's read it alike.
#include "online/target.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <utility>

namespace vandrel::online {
namespace {

TEST(Target, ReadsNamesAddressesAndPortsOrSaysWhatIsWrong) {
    struct Case {
        const char* text;
        const char* host;  // null: refused with `problem`
        std::optional<std::uint16_t> port;
        const char* problem = "";
    };
    const Case cases[] = {
        {"example.org", "example.org", std::nullopt},
        {"203.0.113.7:7001", "203.0.113.7", 7001},
        {"host:65535", "host", 65535},
        {"fd00::1", "fd00::1", std::nullopt},  // bare IPv6: every colon is the address's
        {"[fd00::1]", "fd00::1", std::nullopt},
        {"[2001:db8::1]:7725", "2001:db8::1", 7725},
        {"host:0", nullptr, std::nullopt, PortProblem},
        {"host:70000", nullptr, std::nullopt, PortProblem},
        {"host:", nullptr, std::nullopt, PortProblem},
        {"host:77x", nullptr, std::nullopt, PortProblem},
        {"host:+77", nullptr, std::nullopt, PortProblem},
        {"[fd00::1]:", nullptr, std::nullopt, PortProblem},
        {"[fd00::1]:99999999", nullptr, std::nullopt, PortProblem},
        {"[fd00::1", nullptr, std::nullopt, "an IPv6 address in brackets needs its ']'"},
        {"[fd00::1]x", nullptr, std::nullopt, "only ':PORT' may follow the ']'"},
        {":7725", nullptr, std::nullopt, NoHostProblem},
        {"[]:7725", nullptr, std::nullopt, NoHostProblem},
        {"", nullptr, std::nullopt, NoHostProblem},
    };
    for (const Case& c : cases) {
        const auto read = ParseTarget(c.text);
        if (c.host == nullptr) {
            ASSERT_TRUE(std::holds_alternative<std::string>(read)) << c.text;
            EXPECT_EQ(std::get<std::string>(read), c.problem) << c.text;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<Target>(read)) << c.text;
        EXPECT_EQ(std::get<Target>(read).host, c.host) << c.text;
        EXPECT_EQ(std::get<Target>(read).port, c.port) << c.text;
    }
}

// The game's command line and settings and vandrel-trace all read a port by this one rule.
TEST(PortNumber, IsDecimalDigitsAloneFromOneTo65535) {
    const std::pair<const char*, std::optional<std::uint16_t>> cases[] = {
        {"1", 1},
        {"7725", 7725},
        {"65535", 65535},
        {"00080", 80},  // five digits, leading zeros among them
        {"0", std::nullopt},
        {"00000", std::nullopt},
        {"65536", std::nullopt},
        {"99999", std::nullopt},
        {"000080", std::nullopt},  // more digits than the largest port has
        {"", std::nullopt},
        {"+80", std::nullopt},
        {"-80", std::nullopt},
        {" 80", std::nullopt},
        {"80 ", std::nullopt},
        {"8 0", std::nullopt},
        {"80.0", std::nullopt},
        {"8e1", std::nullopt},
        {"0x50", std::nullopt},
        {"80x", std::nullopt},
        {"\xd9\xa3", std::nullopt},  // not digits of ASCII: an Arabic-Indic three
    };
    for (const auto& [text, port] : cases) {
        EXPECT_EQ(ParsePortNumber(text), port) << text;
    }
}

TEST(Target, IsWrittenBackWithBracketsAroundIpv6) {
    EXPECT_EQ(TargetText("203.0.113.7", 7725), "203.0.113.7:7725");
    EXPECT_EQ(TargetText("example.org", 1), "example.org:1");
    EXPECT_EQ(TargetText("2001:db8::1", 7725), "[2001:db8::1]:7725");
}

}  // namespace
}  // namespace vandrel::online
