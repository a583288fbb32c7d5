// The demo writer's tests share one fixture: a directory of their own, and the writer's warnings.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "replay/demo_writer.h"

namespace vandrel::replay {

namespace fs = std::filesystem;

class DemoWriterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A random part keeps apart the runs of several builds at once.
        dir_ = fs::temp_directory_path() /
               ("vandrel-writer-" + std::to_string(std::random_device()()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    static std::string Contents(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path dir_;
    std::vector<std::string> warnings_;
    DemoWriter::Warn warn_ = [this](const std::string& reason) { warnings_.push_back(reason); };
};

}  // namespace vandrel::replay
