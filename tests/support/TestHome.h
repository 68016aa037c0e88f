// A throw-away home for a program started by a test: its own HOME, settings folder
// and private runtime folder (0700), set in this process's environment so children
// inherit them, and a settings file choosing the snow scene on a run that is not the
// first (no welcome opens the panel by itself). Removed with the object.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace orvane::test {

struct TestHome {
    std::filesystem::path root;

    // `name` tells homes of one test process apart.
    explicit TestHome(const std::string& name, const std::string& settings = "sceneMode=snow\nwelcomed=true\n") {
        namespace fs = std::filesystem;
        root = fs::path(testing::TempDir()) / ("orvane-" + name + "-" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "config" / "orvane");
        fs::create_directories(root / "run");
        fs::permissions(root / "run", fs::perms::owner_all);
        setenv("HOME", root.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
        std::ofstream(settingsFile()) << "[General]\n" << settings;
    }
    // Never throws: a program still running may be writing a cache file into the home
    // while it goes (the homes are often made after the desktop, so they go first).
    ~TestHome() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    std::filesystem::path settingsFile() const { return root / "config" / "orvane" / "orvane.conf"; }
    std::string settings() const { return read(settingsFile()); }

    static std::string read(const std::filesystem::path& file) {
        std::ifstream in(file);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

}  // namespace orvane::test
