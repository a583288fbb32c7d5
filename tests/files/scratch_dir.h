// A directory of a test's own, removed after it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace vandrel {

class ScratchDir : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps apart the runs of several builds at once.
        dir_ = std::filesystem::temp_directory_path() /
               ("vandrel-files-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string Write(std::string_view name, std::string_view bytes) const {
        const std::filesystem::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    std::filesystem::path dir_;
};

}  // namespace vandrel
