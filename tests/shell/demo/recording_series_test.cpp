// A host's later matches are recorded beside the first, numbered before the extension.
#include <gtest/gtest.h>

#include "shell/demo/recording_series.h"

namespace vandrel {
namespace {

TEST(NumberedPath, GoesBeforeTheExtensionOfTheNameAlone) {
    const struct {
        const char* path;
        const char* second;
    } cases[] = {
        {"games.demo", "games-2.demo"},
        {"games", "games-2"},
        {"run.1.demo", "run.1-2.demo"},
        {"dir.d/games", "dir.d/games-2"},  // a dot in a folder's name is no extension
        {".demo", ".demo-2"},              // a hidden file's dot starts its name
        {"dir/.demo", "dir/.demo-2"},
        {"C:\\Games\\v.demo", "C:\\Games\\v-2.demo"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NumberedPath(c.path, 2), c.second) << c.path;
    }
    EXPECT_EQ(NumberedPath("games.demo", 12), "games-12.demo");
}

}  // namespace
}  // namespace vandrel
