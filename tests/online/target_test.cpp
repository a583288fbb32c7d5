// Where a joiner goes, as the game's command line and vandrel-trace's read it alike.
#include "online/target.h"

#include <gtest/gtest.h>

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

TEST(Target, IsWrittenBackWithBracketsAroundIpv6) {
    EXPECT_EQ(TargetText("203.0.113.7", 7725), "203.0.113.7:7725");
    EXPECT_EQ(TargetText("example.org", 1), "example.org:1");
    EXPECT_EQ(TargetText("2001:db8::1", 7725), "[2001:db8::1]:7725");
}

}  // namespace
}  // namespace vandrel::online
