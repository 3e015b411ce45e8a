// What the tests of the kestrix commands share: running the tool in process
// and a fresh folder per test for the files it reads and writes.
#pragma once

#include "kestrix_cli.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

struct RunResult {
    int code;
    std::string out;
    std::string err;
};

inline RunResult Kestrix(const std::vector<std::string>& args)
{
    std::ostringstream out, err;
    const int code = RunKestrix(args, out, err);
    return {code, out.str(), err.str()};
}

// A folder of its own for each test, named after it, removed afterwards.
class KestrixFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = std::filesystem::temp_directory_path() /
               ("kestrix_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Writes bytes to the file name in the folder; answers its path.
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        const std::filesystem::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    std::filesystem::path dir_;
};
