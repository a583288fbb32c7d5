#include "shell/demo/open_demo.h"

#include <utility>

namespace vandrel {

Demo OpenDemo(const DemoOptions& options) {
    Demo demo;
    if (!options.play.empty()) {
        std::string text = replay::ReadDemoFile(options.play);
        replay::CheckDemo(text);
        demo.playback = std::make_unique<Playback>(std::move(text));
    } else if (!options.record.empty()) {
        try {
            demo.recording = std::make_unique<Recording>(options.record, options.force);
        } catch (const replay::DemoFileExists&) {
            throw replay::DemoError(0, "it exists already; --force replaces it");
        }
    }
    return demo;
}

std::string DemoErrorLine(const std::string& path, const replay::DemoError& error) {
    std::string line = "vandrel: " + replay::Excerpt(path, 200) + ": ";
    if (error.line > 0) {
        line += "line " + std::to_string(error.line) + ": ";
    }
    return line + error.what();
}

}  // namespace vandrel
