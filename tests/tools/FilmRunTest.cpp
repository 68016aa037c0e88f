// The film director end to end, in a child process as the program runs it: real
// EGL on Mesa, the real ffmpeg, the sample pictures of resources/film. Films are
// tiny (320 x 200 points, a second or two) to stay quick on two cores.
#include "ProcessRun.h"

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <cctype>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>


namespace fs = std::filesystem;

namespace {

using filmtest::Outcome;
using filmtest::runProcess;
using filmtest::slurp;

// A fresh film folder with the sample pictures (those named) in it.
class FilmRun : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/orvane-film-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
        fs::create_directories(root_ / "logs");
        fs::create_directories(root_ / "runtime");
        fs::permissions(root_ / "runtime", fs::perms::owner_all);
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
        for (const auto& e : fs::recursive_directory_iterator(root_, ec))
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root_, ec);
    }

    fs::path folder(const std::string& name, std::vector<std::string> pictures = {"wallpaper.png", "win_notes.png",
                                                                                   "win_terminal.png"}) {
        const fs::path d = root_ / name;
        fs::create_directories(d);
        fs::permissions(d, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec |
                               fs::perms::group_read | fs::perms::group_exec);
        for (const auto& p : pictures) fs::copy_file(fs::path(ORVANE_SOURCE_DIR) / "resources/film" / p, d / p);
        return d;
    }

    Outcome film(const fs::path& dir, std::map<std::string, std::string> vars, bool unprivileged = false) {
        vars["ORVANE_FILM"] = dir.string();
        vars.emplace("ORVANE_FILM_SIZE", "320x200");
        vars.emplace("ORVANE_FILM_WARM", "1");
        vars.emplace("ORVANE_FILM_IDLE", "");
        vars.emplace("HOME", (root_ / "logs").string());
        vars.emplace("XDG_CONFIG_HOME", (root_ / "logs").string());
        vars.emplace("XDG_RUNTIME_DIR", (root_ / "runtime").string());
        return runProcess({FILM_DRIVER}, vars, root_ / "logs", unprivileged);
    }

    std::map<std::string, std::string> probe(const fs::path& file) { return filmtest::probeVideo(file, root_ / "logs"); }

    // Frame `n` (from 0) of a film, decoded by ffmpeg into a picture.
    QImage frameOf(const fs::path& film, int n) {
        const fs::path out = root_ / "logs" / ("frame" + std::to_string(n) + ".png");
        const Outcome o = runProcess({"/usr/bin/ffmpeg", "-v", "error", "-y", "-i", film.string(), "-vf",
                                      "select=eq(n\\," + std::to_string(n) + ")", "-fps_mode", "passthrough",
                                      "-frames:v", "1", out.string()},
                                     {}, root_ / "logs");
        EXPECT_EQ(o.status, 0) << o.err;
        return QImage(QString::fromStdString(out.string())).convertToFormat(QImage::Format_RGB32);
    }

    // The PNG files in a folder that are not the pictures a film reads.
    static std::vector<std::string> stillsIn(const fs::path& dir) {
        std::vector<std::string> stills;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            if (e.path().extension() == ".png" && name != "wallpaper.png" && name != "win_notes.png" &&
                name != "win_terminal.png")
                stills.push_back(name);
        }
        return stills;
    }

    fs::path root_;
};

// The share of pixels in rows [y0, y1) whose colour differs by more than `margin`
// in some channel.
double shareApart(const QImage& a, const QImage& b, int y0, int y1, int margin) {
    long apart = 0, all = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q))});
            apart += d > margin;
            ++all;
        }
    return all ? static_cast<double>(apart) / all : 0;
}

}  // namespace

TEST_F(FilmRun, IdleHoldBecomesAnH264FilmAtTwicePointSize) {
    const fs::path dir = folder("idle");
    const Outcome o = film(dir, {{"ORVANE_FILM_SECONDS", "1"}});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, dir.string() + "/film.mp4  1.0 s\n");
    EXPECT_EQ(o.err, "");
    const auto f = probe(dir / "film.mp4");
    EXPECT_EQ(f.count("codec_name") ? f.at("codec_name") : "", "h264");
    EXPECT_EQ(f.count("width") ? f.at("width") : "", "640");
    EXPECT_EQ(f.count("height") ? f.at("height") : "", "400");
    EXPECT_EQ(f.count("r_frame_rate") ? f.at("r_frame_rate") : "", "60/1");
    EXPECT_EQ(f.count("nb_read_frames") ? f.at("nb_read_frames") : "", "60");
    EXPECT_FALSE(fs::exists(dir / "snow_02.png")) << "a one-second hold has no still";
}

TEST_F(FilmRun, StillsReplayByteForByte) {
    std::string first;
    for (const char* name : {"a", "b"}) {
        const fs::path dir = folder(name);
        const Outcome o = film(dir, {{"ORVANE_FILM_SECONDS", "2.1"}});
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out, dir.string() + "/film.mp4  2.1 s\n");
        ASSERT_TRUE(fs::exists(dir / "snow_02.png"));
        EXPECT_FALSE(fs::exists(dir / "snow_04.png"));
        const QImage still(QString::fromStdString((dir / "snow_02.png").string()));
        EXPECT_EQ(still.size(), QSize(640, 400));
        const std::string bytes = slurp(dir / "snow_02.png");
        if (first.empty())
            first = bytes;
        else
            EXPECT_TRUE(bytes == first) << "the same seed gives the same still";
    }
}

// A still is the very frame the film holds, menu bar and pointer included. The film
// is lossy, so the two are compared within a margin that H.264 at this quality keeps
// to and a frame without its menu bar's text does not.
TEST_F(FilmRun, StillIsTheFrameTheFilmHolds) {
    const fs::path dir = folder("still");
    const Outcome o = film(dir, {{"ORVANE_FILM_SECONDS", "2.1"}});
    ASSERT_EQ(o.status, 0) << o.err;
    const QImage still =
        QImage(QString::fromStdString((dir / "snow_02.png").string())).convertToFormat(QImage::Format_RGB32);
    const QImage held = frameOf(dir / "film.mp4", 120);  // the hold's still at 2 s lands on frame 120
    ASSERT_EQ(still.size(), QSize(640, 400));
    ASSERT_EQ(held.size(), still.size());
    const int menuBarRows = 50;  // 25 points
    // Here at most 0.03% of the bar's pixels stray past 32 levels, and 18% when the still
    // misses the bar's text; over the whole frame 0.15% past 48 levels, and 2.4%.
    EXPECT_LT(shareApart(still, held, 0, menuBarRows, 32), 0.01) << "the still shows the menu bar the film shows";
    EXPECT_LT(shareApart(still, held, 0, still.height(), 48), 0.005) << "the still is the film's frame";
}

// Without FFMPEG the encoder is the fixed one: an "ffmpeg" earlier on PATH is not run.
// FFMPEG=ffmpeg asks for PATH's, the first found there.
TEST_F(FilmRun, DefaultEncoderIsNotLookedUpOnPath) {
    const fs::path decoys = root_ / "decoys";
    fs::create_directories(decoys);
    {
        std::ofstream script(decoys / "ffmpeg");
        script << "#!/bin/sh\nexit 3\n";
    }
    fs::permissions(decoys / "ffmpeg", fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const char* path = std::getenv("PATH");
    const fs::path dir = folder("path");
    const Outcome o = film(dir, {{"ORVANE_FILM_SECONDS", "0.5"},
                                 {"PATH", decoys.string() + ":" + (path ? path : "/usr/bin:/bin")}});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, dir.string() + "/film.mp4  0.5 s\n");
    const auto f = probe(dir / "film.mp4");
    EXPECT_EQ(f.count("nb_read_frames") ? f.at("nb_read_frames") : "", "30");

    const fs::path named = folder("named");
    const Outcome real = film(named, {{"ORVANE_FILM_SECONDS", "0.5"}, {"FFMPEG", "ffmpeg"}});
    ASSERT_EQ(real.status, 0) << real.err;
    EXPECT_TRUE(fs::is_regular_file(named / "film.mp4"));
    const Outcome decoy = film(folder("decoy"), {{"ORVANE_FILM_SECONDS", "0.5"},
                                                 {"FFMPEG", "ffmpeg"},
                                                 {"PATH", decoys.string() + ":" + (path ? path : "/usr/bin:/bin")}});
    EXPECT_EQ(decoy.status, 1);
    EXPECT_NE(decoy.err.find("status 3"), std::string::npos) << decoy.err;
}

TEST_F(FilmRun, BareFilmNeedsOnlyTheWallpaper) {
    const fs::path dir = folder("bare", {"wallpaper.png"});
    const Outcome o = film(dir, {{"ORVANE_FILM_SECONDS", "0.5"}, {"ORVANE_FILM_BARE", ""}});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, dir.string() + "/film.mp4  0.5 s\n");
}

// Every failure: one "film: " line, status 1, no summary, no film and no still left
// behind.
TEST_F(FilmRun, FailuresEndWithOneLineAndStatusOne) {
    struct Case {
        const char* name;
        std::function<std::map<std::string, std::string>(const fs::path&)> prepare;
        std::function<std::string(const fs::path&)> line;  // the expected line, or its start
        bool exact;
        bool unprivileged = false;
    };
    const std::vector<Case> cases = {
        {"no wallpaper",
         [&](const fs::path& d) {
             fs::remove(d / "wallpaper.png");
             return std::map<std::string, std::string>{};
         },
         [](const fs::path& d) { return "film: missing " + d.string() + "/wallpaper.png"; }, true},
        {"no window picture",
         [&](const fs::path& d) {
             fs::remove(d / "win_terminal.png");
             return std::map<std::string, std::string>{};
         },
         [](const fs::path& d) { return "film: missing " + d.string() + "/win_terminal.png"; }, true},
        {"no ffmpeg",
         [](const fs::path& d) { return std::map<std::string, std::string>{{"FFMPEG", (d / "no-ffmpeg").string()}}; },
         [](const fs::path& d) { return "film: ffmpeg: " + d.string() + "/no-ffmpeg: No such file or directory"; },
         true},
        {"encoder dies at once",
         [](const fs::path&) { return std::map<std::string, std::string>{{"FFMPEG", "/bin/false"}}; },
         [](const fs::path&) { return std::string("film: ffmpeg stopped reading the frames and exited with status 1"); },
         true},
        {"encoder fails after every frame, a still saved",
         [](const fs::path& d) {
             {
                 std::ofstream script(d / "late-ffmpeg");
                 script << "#!/bin/sh\ncat >/dev/null\nexit 1\n";
             }
             fs::permissions(d / "late-ffmpeg", fs::perms::owner_all);
             return std::map<std::string, std::string>{{"FFMPEG", (d / "late-ffmpeg").string()},
                                                       {"ORVANE_FILM_SECONDS", "2.1"}};
         },
         [](const fs::path&) { return std::string("film: ffmpeg exited with status 1"); }, true},
        {"the film's name is taken by a folder",
         [](const fs::path& d) {
             fs::create_directory(d / "film.mp4");
             return std::map<std::string, std::string>{};
         },
         [](const fs::path& d) { return "film: cannot name the film " + d.string() + "/film.mp4: "; }, false},
        {"seed 0",
         [](const fs::path&) { return std::map<std::string, std::string>{{"ORVANE_FILM_SEED", "0"}}; },
         [](const fs::path&) {
             return std::string("film: ORVANE_FILM_SEED \"0\": a seed of 0 would freeze the random generator; use 1 "
                                "or more");
         },
         true},
        {"no frame to record",
         [](const fs::path&) { return std::map<std::string, std::string>{{"ORVANE_FILM_SECONDS", "0"}}; },
         [](const fs::path&) {
             return std::string("film: ORVANE_FILM_SECONDS \"0\": a film needs at least one frame (1/60 s)");
         },
         true},
        {"a long value, cut in the line",
         [](const fs::path&) {
             return std::map<std::string, std::string>{{"ORVANE_FILM_SEED", std::string(100000, '9')}};
         },
         [](const fs::path&) {
             return "film: ORVANE_FILM_SEED \"" + std::string(80, '9') +
                    "…\": expected a whole number from 1 to 18446744073709551615";
         },
         true},
        {"no film folder",
         [](const fs::path& d) {
             fs::remove_all(d);
             return std::map<std::string, std::string>{};
         },
         [](const fs::path& d) { return "film: the film folder " + d.string() + " does not exist"; }, true},
        {"an encoder named on PATH that is not there",
         [](const fs::path&) { return std::map<std::string, std::string>{{"FFMPEG", "no-such-encoder"}}; },
         [](const fs::path&) { return std::string("film: ffmpeg: no-such-encoder: not found on PATH"); }, true},
        {"odd pixel width",
         [](const fs::path&) { return std::map<std::string, std::string>{{"ORVANE_FILM_SIZE", "1000.5x600"}}; },
         [](const fs::path&) {
             return std::string(
                 "film: ORVANE_FILM_SIZE \"1000.5x600\": 2001 x 1200 pixels; the encoder needs even pixel sizes");
         },
         true},
        {"folder that cannot be written",
         [](const fs::path& d) {
             fs::permissions(d, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                             fs::perm_options::remove);
             return std::map<std::string, std::string>{};
         },
         [](const fs::path& d) { return "film: cannot write into " + d.string() + ": Permission denied"; }, true, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = folder("case" + std::to_string(n++));
        auto vars = c.prepare(dir);
        vars.emplace("ORVANE_FILM_SECONDS", "1");
        vars["ORVANE_FILM_WARM"] = "0";
        const Outcome o = film(dir, vars, c.unprivileged);
        EXPECT_EQ(o.status, 1) << o.err;
        EXPECT_EQ(o.out, "");
        // ffmpeg may say why in its own words; of ours there is exactly one line.
        std::vector<std::string> ours;
        std::istringstream lines(o.err);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("film: ", 0) == 0) ours.push_back(line);
        ASSERT_EQ(ours.size(), 1u) << o.err;
        if (c.exact)
            EXPECT_EQ(ours[0], c.line(dir));
        else
            EXPECT_EQ(ours[0].rfind(c.line(dir), 0), 0u) << ours[0];
        EXPECT_FALSE(fs::is_regular_file(dir / "film.mp4")) << "no unfinished film stays behind";
        if (fs::exists(dir)) {
            EXPECT_EQ(stillsIn(dir), std::vector<std::string>{}) << "the stills go with the film";
        }
    }
}

// A film that fails or is stopped leaves the folder as it found it: an earlier film
// and its still stay as they were, nothing of the new one looks finished, a second
// film into the busy folder is refused with one line, and the next film clears
// what a killed one left.
TEST_F(FilmRun, AFailedOrStoppedFilmLeavesTheFolderAsItWas) {
    const fs::path late = root_ / "late-ffmpeg";
    std::ofstream(late) << "#!/bin/sh\ncat >/dev/null\nexit 1\n";
    fs::permissions(late, fs::perms::owner_all);
    struct Case {
        const char* what;
        std::string signal;   // sent once the film has saved a still; empty: none
        std::string ffmpeg;   // empty: the real one
        std::string ends;     // what the shell says of the film's end
    };
    const Case cases[] = {
        {"the encoder fails at the end", "", late.string(), "status 1"},
        {"SIGTERM", "TERM", "", "status 143"},
        {"SIGINT", "INT", "", "status 130"},
        {"SIGKILL", "KILL", "", "status 137"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dir = folder("stop" + std::to_string(n++));
        std::ofstream(dir / "film.mp4") << "an earlier film";
        std::ofstream(dir / "snow_02.png") << "an earlier still";
        std::map<std::string, std::string> vars{{"ORVANE_FILM", dir.string()}, {"ORVANE_FILM_SIZE", "320x200"},
                                                {"ORVANE_FILM_WARM", "0"},     {"ORVANE_FILM_IDLE", ""},
                                                {"ORVANE_FILM_SECONDS", "30"}, {"HOME", (root_ / "logs").string()},
                                                {"XDG_CONFIG_HOME", (root_ / "logs").string()}};
        if (!c.ffmpeg.empty()) vars["FFMPEG"] = c.ffmpeg, vars["ORVANE_FILM_SECONDS"] = "2.1";
        // The film in the background; once its first still is saved, a second film into
        // the same folder, then the signal.
        const std::string script =
            "\"$0\" & p=$!; i=0\n"
            "while [ ! -e \"$1/.snow_02.png.partial\" ] && [ $i -lt 3000 ] && kill -0 $p 2>/dev/null; do\n"
            "  sleep 0.05; i=$((i+1)); done\n"
            "if [ -n \"$2\" ]; then ORVANE_FILM_SECONDS=1 \"$0\"; echo \"second $?\"; kill -$2 $p; fi\n"
            "wait $p; echo \"status $?\"\n";
        const Outcome o =
            runProcess({"/bin/sh", "-c", script, FILM_DRIVER, dir.string(), c.signal}, vars, root_ / "logs");
        EXPECT_NE(o.out.find(c.ends), std::string::npos) << o.out << o.err;
        if (!c.signal.empty()) {
            EXPECT_NE(o.out.find("second 1"), std::string::npos) << o.out;
            EXPECT_NE(o.err.find("film: " + dir.string() + " is busy: another film is being recorded there\n"),
                      std::string::npos)
                << o.err;
        }
        if (c.signal == "TERM" || c.signal == "INT") {
            EXPECT_NE(o.err.find("film: stopped by SIG" + c.signal + "; nothing of this film is kept"),
                      std::string::npos)
                << o.err;
        }
        EXPECT_EQ(slurp(dir / "film.mp4"), "an earlier film");
        EXPECT_EQ(slurp(dir / "snow_02.png"), "an earlier still");
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
        std::sort(left.begin(), left.end());
        std::vector<std::string> expected = {"film.mp4", "snow_02.png", "wallpaper.png", "win_notes.png",
                                             "win_terminal.png"};
        if (c.signal == "KILL") {
            // A killed film cannot clean up; what it leaves is hidden and named unfinished.
            std::erase_if(left, [](const std::string& f) { return f.front() == '.' && f.ends_with(".partial"); });
            const Outcome next = film(dir, {{"ORVANE_FILM_SECONDS", "0.5"}, {"ORVANE_FILM_WARM", "0"}});
            ASSERT_EQ(next.status, 0) << next.err;
            EXPECT_NE(slurp(dir / "film.mp4"), "an earlier film");
            for (const auto& e : fs::directory_iterator(dir))
                EXPECT_FALSE(e.path().filename().string().ends_with(".partial")) << "left after the next film";
        }
        EXPECT_EQ(left, expected);
    }
}

// A disk that fills up while a still is written: no part of a still stays. (A file
// size limit stands in for the full disk; the encoder throws the frames away.)
TEST_F(FilmRun, AStillThatCannotBeWrittenWholeLeavesNothing) {
    const fs::path sink = root_ / "sink";
    std::ofstream(sink) << "#!/bin/sh\ncat >/dev/null\n";
    fs::permissions(sink, fs::perms::owner_all);
    const fs::path dir = folder("full");
    const Outcome o = runProcess({"/bin/sh", "-c", "trap '' XFSZ; exec prlimit --fsize=20000 \"$0\"", FILM_DRIVER},
                                 {{"ORVANE_FILM", dir.string()},
                                  {"ORVANE_FILM_SIZE", "320x200"},
                                  {"ORVANE_FILM_WARM", "0"},
                                  {"ORVANE_FILM_IDLE", ""},
                                  {"ORVANE_FILM_SECONDS", "4.1"},
                                  {"FFMPEG", sink.string()},
                                  {"HOME", (root_ / "logs").string()},
                                  {"XDG_CONFIG_HOME", (root_ / "logs").string()}},
                                 root_ / "logs");
    EXPECT_EQ(o.status, 0) << o.err;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        EXPECT_FALSE(name.ends_with(".partial")) << name;
        if (e.path().extension() == ".png") {
            EXPECT_FALSE(QImage(QString::fromStdString(e.path().string())).isNull()) << name << " is not whole";
        }
    }
    EXPECT_FALSE(fs::exists(dir / "snow_02.png"));
}

// Folder names that ffmpeg would read as a protocol ("a:b") or an option ("-x"),
// given relative to where the film is started.
TEST_F(FilmRun, FoldersWithColonsOrALeadingDashWork) {
    for (const std::string name : {"-film", "take:2", "-x:y"}) {
        SCOPED_TRACE(name);
        const fs::path dir = folder(name);
        const Outcome o = runProcess({FILM_DRIVER},
                                     {{"ORVANE_FILM", name},
                                      {"ORVANE_FILM_SIZE", "320x200"},
                                      {"ORVANE_FILM_WARM", "0"},
                                      {"ORVANE_FILM_IDLE", ""},
                                      {"ORVANE_FILM_SECONDS", "0.5"},
                                      {"HOME", (root_ / "logs").string()},
                                      {"XDG_CONFIG_HOME", (root_ / "logs").string()}},
                                     root_ / "logs", false, root_);
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out, name + "/film.mp4  0.5 s\n");
        const auto f = probe(dir / "film.mp4");
        EXPECT_EQ(f.count("nb_read_frames") ? f.at("nb_read_frames") : "", "30");
    }
}

// scripts/film reads a relative folder from where it is called, as any command does.
// It runs from a scratch checkout: the real scripts/film and scripts/setup, the sample
// pictures, the built program, and a scripts/build with nothing left to do (a real
// build here could relink what other tests are running).
TEST_F(FilmRun, ScriptFilmsIntoTheCallersFolder) {
    const fs::path source(ORVANE_SOURCE_DIR), checkout = root_ / "checkout";
    fs::create_directories(checkout / "scripts");
    fs::create_directories(checkout / "build/src/app");
    fs::create_directories(checkout / "resources");
    for (const char* script : {"film", "setup"})
        fs::copy_file(source / "scripts" / script, checkout / "scripts" / script);
    {
        std::ofstream build(checkout / "scripts/build");
        build << "#!/usr/bin/env bash\n";
    }
    fs::copy(source / "resources/film", checkout / "resources/film", fs::copy_options::recursive);
    fs::create_symlink(fs::path(ORVANE_BINARY_DIR) / "src/app/orvane", checkout / "build/src/app/orvane");

    const fs::path caller = root_ / "caller";
    fs::create_directories(caller);
    const Outcome o = runProcess({"/bin/bash", (checkout / "scripts/film").string(), "--scene", "midAutumn", "films"},
                                 {{"ORVANE_FILM_SIZE", "320x200"},
                                  {"ORVANE_FILM_WARM", "0"},
                                  {"ORVANE_FILM_SECONDS", "2.5"},  // long enough for a still
                                  {"HOME", (root_ / "logs").string()},
                                  {"XDG_CONFIG_HOME", (root_ / "logs").string()},
                                  {"XDG_RUNTIME_DIR", (root_ / "runtime").string()}},
                                 root_ / "logs", false, caller);
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_EQ(o.out, "films/film.mp4  2.5 s\n");
    EXPECT_TRUE(fs::is_regular_file(caller / "films/film.mp4"));
    EXPECT_TRUE(fs::is_regular_file(caller / "films/wallpaper.png")) << "the sample pictures are copied in";
    EXPECT_FALSE(fs::exists(checkout / "films")) << "nothing lands in the checkout";
    EXPECT_EQ(stillsIn(caller / "films"), std::vector<std::string>{"midAutumn_02.png"})
        << "--scene chooses the filmed scene (stills are named after it)";

    const Outcome bad = runProcess({"/bin/bash", (checkout / "scripts/film").string(), "--scene", "moon", "films2"},
                                   {{"HOME", (root_ / "logs").string()},
                                    {"XDG_CONFIG_HOME", (root_ / "logs").string()},
                                    {"XDG_RUNTIME_DIR", (root_ / "runtime").string()}},
                                   root_ / "logs", false, caller);
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("ORVANE_FILM_SCENE \"moon\": expected one of snow"), std::string::npos) << bad.err;
}

// ORVANE_FILM_COACH: the coach follows the film's clock through the warm-up and the
// film and prints its lines, stamped with the world's time; the film still records.
// In the rain scene its hold step starts once the scene has settled and, with nobody
// holding Alt, gives up 12 s later.
TEST_F(FilmRun, TheCoachPrintsItsLinesAndTheFilmStillRecords) {
    const fs::path dir = folder("coach");
    const Outcome o = film(dir, {{"ORVANE_FILM_COACH", "1"},
                                 {"ORVANE_FILM_SCENE", "rain"},
                                 {"ORVANE_FILM_WARM", "17.5"},
                                 {"ORVANE_FILM_SECONDS", "0.5"},
                                 {"LANGUAGE", "en"},
                                 {"LC_ALL", "en_US.UTF-8"}});
    ASSERT_EQ(o.status, 0) << o.err;
    std::istringstream lines(o.out);
    std::string step, hide, summary;
    std::getline(lines, step);
    std::getline(lines, hide);
    std::getline(lines, summary);
    double began = 0, hidden = 0;
    char text[160] = {};
    ASSERT_EQ(std::sscanf(step.c_str(), "coach %lf %159[^\n]", &began, text), 2) << o.out;
    EXPECT_EQ(std::string(text), "rain 1/2: Hold Alt  · Open an umbrella and the frogs shelter");
    ASSERT_GT(step.size(), 12u);
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(step[11])) && step[12] == ' ')
        << "the time is printed six wide: " << step;
    EXPECT_GT(began, 4.0) << "not before the scene has settled for 4 s";
    ASSERT_EQ(std::sscanf(hide.c_str(), "coach %lf hide", &hidden), 1) << o.out;
    EXPECT_NEAR(hidden - began, 12.0, 0.1) << "a hold step gives up after 12 s";
    EXPECT_EQ(summary, dir.string() + "/film.mp4  0.5 s");
    const auto f = probe(dir / "film.mp4");
    EXPECT_EQ(f.count("nb_read_frames") ? f.at("nb_read_frames") : "", "30");
}
