/*
 * Opens the recording or playback the options ask for, and words the errors for the user. Playback
 * takes precedence when both paths are set; with neither, both pointers stay null.
 */
#include "shell/demo/open_demo.h"

#include <filesystem>
#include <utility>

namespace vandrel {

std::string WhatExists(const std::string& path) {
    // With an error code, status reports failure through the type instead of throwing; a failed
    // look ends in the last message.
    std::error_code error;
    const std::filesystem::file_type type = std::filesystem::status(path, error).type();
    if (type == std::filesystem::file_type::directory) {
        return "it is a directory";
    }
    if (type == std::filesystem::file_type::regular) {
        return "it exists already; --force replaces it";
    }
    return "it exists already and is not a regular file; --force writes into it";
}

Demo OpenDemo(const DemoOptions& options) {
    Demo demo;
    if (!options.play.empty()) {
        std::string text = replay::ReadDemoFile(options.play);
        replay::CheckDemo(text);
        demo.playback = std::make_unique<Playback>(std::move(text));
    } else if (!options.record.empty()) {
        try {
            // Only the refusal of an existing file is reworded; other demo errors reach the caller
            // unchanged.
            demo.recording = std::make_unique<Recording>(options.record, options.force);
        } catch (const replay::DemoFileExists&) {
            throw replay::DemoError(0, WhatExists(options.record));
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
