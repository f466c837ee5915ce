#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/LogFile.h"
#include "tests/support/GroupFileWriter.h"
#include "tests/support/TestFiles.h"

// A temporary directory tree made the working directory for one test, with the
// program log pointed at a file outside it.
class FileTree : public ::testing::Test {
protected:
    FileTree() : log(logDir / "log.txt", true), savedLog(gLog) {
        oldDirectory = std::filesystem::current_path();
        std::filesystem::current_path(root.path);
        gLog = &log;
    }
    ~FileTree() override {
        gLog = savedLog;
        std::filesystem::current_path(oldDirectory);
    }

    // Writes a file under the root, making its directories.
    std::string Put(const std::string& relative, const std::string& bytes = "x") {
        std::filesystem::path p = root.path / relative;
        std::filesystem::create_directories(p.parent_path());
        WriteFile(p.string(), bytes);
        return p.string();
    }
    // A "config.cfg" by which the directory loader indexes each folder of the
    // root, recursively.
    void PutFolderList() {
        std::string config = "[engine]\n";
        int n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(root.path))
            if (entry.is_directory())
                config += "recDirectory" + std::to_string(++n) + "=" + entry.path().filename().string() + "\n";
        Put("config.cfg", config);
    }
    std::string Root() const { return root.path.string(); }
    std::string LogText() { return ReadFile(logDir / "log.txt"); }

    TempDir root;
    TempDir logDir;
    CLogFile log;
    CLogFile* savedLog;
    std::filesystem::path oldDirectory;
};
