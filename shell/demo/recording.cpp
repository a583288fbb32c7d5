/*
 * Sets up a recording's writer and the message printed when writing fails.
 */
#include "shell/demo/recording.h"

#include <cstdio>

#include "replay/text.h"

namespace vandrel {

namespace {

replay::DemoWriter::Existing ExistingFile(bool replace) {
    return replace ? replay::DemoWriter::Existing::Replace : replay::DemoWriter::Existing::Refuse;
}

}  // namespace

Recording::Recording(const std::string& path, bool replace)
    : writer_(path, ExistingFile(replace), [this, path](const std::string& reason) {
          std::fprintf(stderr, "vandrel: %s: cannot write the recording: %s%s\n",
                       replay::Excerpt(path, 200).c_str(), reason.c_str(),
                       finished_ ? "" : "; the game goes on without recording");
      }) {}

}  // namespace vandrel
