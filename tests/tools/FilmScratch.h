// The fixture of the film scripts' tests: a scratch folder holding the sample
// desktop's pictures, and Qt's offscreen application that the recorder draws its
// desktop with.
#pragma once

#include "ProcessRun.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace filmtest {

class FilmScratch : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (QGuiApplication::instance()) return;
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "film_test";
        static char* argv[] = {name, nullptr};
        new QGuiApplication(argc, argv);
    }
    void SetUp() override {
        char tmpl[] = "/tmp/orvane-film-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        copySamplePictures(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    std::filesystem::path dir_;
};

}  // namespace filmtest
