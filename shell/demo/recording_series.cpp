/*
 * While recording, gives each match a listener with a demo file of its own. BeginMatch finishes
 * the previous recording before it opens the next, and EndMatch finishes the current one without
 * destroying it. A file that cannot be made costs only that match its recording.
 */
#include "shell/demo/recording_series.h"

#include <cstdio>

#include "replay/text.h"
#include "shell/demo/open_demo.h"

namespace vandrel {

RecordingSeries::RecordingSeries(Recording* first, const DemoOptions& options)
    : first_(first),
      path_(options.record),
      replace_(options.force),
      current_(first),
      currentPath_(first != nullptr ? options.record : std::string()) {}

replay::MatchListener* RecordingSeries::BeginMatch() {
    if (first_ == nullptr) {
        return nullptr;
    }
    // Counted even when the file then cannot be made: if match 2 goes unrecorded, match 3 still
    // gets number 3.
    ++matches_;
    if (matches_ == 1) {
        return &first_->Listener();
    }
    EndMatch();
    // Cleared before later_ is reset, so that it never points at a destroyed recording. It stays
    // null if the new file fails, and EndMatch then has nothing to finish.
    current_ = nullptr;
    currentPath_.clear();
    later_.reset();  // written out and closed
    const std::string path = NumberedPath(path_, matches_);
    const std::string name = replay::Excerpt(path, 200);
    try {
        later_ = std::make_unique<Recording>(path, replace_);
    } catch (const replay::DemoFileExists&) {
        std::fprintf(stderr, "vandrel: %s: %s; match %d is not recorded\n", name.c_str(),
                     WhatExists(path).c_str(), matches_);
        return nullptr;
    } catch (const replay::DemoError& error) {
        std::fprintf(stderr, "vandrel: %s: %s; match %d is not recorded\n", name.c_str(),
                     error.what(), matches_);
        return nullptr;
    }
    current_ = later_.get();
    currentPath_ = path;
    return &current_->Listener();
}

void RecordingSeries::EndMatch() {
    if (current_ != nullptr) {
        current_->Finish();
    }
}

std::string NumberedPath(const std::string& path, int match) {
    const std::size_t nameStart = path.find_last_of("/\\") + 1;  // 0 when there is no folder
    // The last dot may belong to a folder: in "runs.d/games" it is at 4, before the name's start
    // at 7, so match 2 gives "runs.d/games-2".
    const std::size_t dot = path.rfind('.');
    // A name's leading dot (".demo") starts the name, not an extension.
    const bool hasExtension = dot != std::string::npos && dot > nameStart;
    const std::size_t at = hasExtension ? dot : path.size();
    return path.substr(0, at) + "-" + std::to_string(match) + path.substr(at);
}

}  // namespace vandrel
