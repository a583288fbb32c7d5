#pragma once

#include <memory>
#include <string>

#include "replay/demo.h"
#include "shell/demo/demo_options.h"
#include "shell/demo/playback.h"
#include "shell/demo/recording.h"

namespace vandrel {

// The demo the options ask for: a recording, a playback, or neither.
struct Demo {
    std::unique_ptr<Recording> recording;
    std::unique_ptr<Playback> playback;
};

// A playback's file is read, checked and run headless here, and a recording's file created, all
// before any window opens. Throws replay::DemoError.
Demo OpenDemo(const DemoOptions& options);

// Why a file that is there stands in the way of a recording, and whether --force helps.
std::string WhatExists(const std::string& path);

// "vandrel: FILE: line N: what is wrong", without the end of line.
std::string DemoErrorLine(const std::string& path, const replay::DemoError& error);

}  // namespace vandrel
