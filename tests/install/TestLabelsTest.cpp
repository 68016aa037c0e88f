// The labels `ctest -L` selects by, read from ctest's own listing of this build: a
// test without a label is missed by every selection, and a film test without the
// film label by `ctest -L film`.
#include "support/Shell.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>

using orvane::test::runShell;

namespace {

// Test name -> (its executable's file name, its labels), as ctest lists them.
struct Listed {
    std::string executable;
    std::set<std::string> labels;
};

std::map<std::string, Listed> listTests(const std::string& selection) {
    const auto r = runShell(std::string("cd ") + ORVANE_BINARY_DIR + " && " + CTEST_COMMAND + " " + selection +
                            " --show-only=json-v1 2>/dev/null");
    EXPECT_EQ(r.status, 0) << r.out.substr(0, 2000);
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(r.out));
    std::map<std::string, Listed> tests;
    for (const QJsonValue& t : doc.object().value("tests").toArray()) {
        Listed l;
        const QJsonArray command = t.toObject().value("command").toArray();
        if (!command.isEmpty())
            l.executable = std::filesystem::path(command.first().toString().toStdString()).filename().string();
        for (const QJsonValue& p : t.toObject().value("properties").toArray())
            if (p.toObject().value("name").toString() == "LABELS")
                for (const QJsonValue& label : p.toObject().value("value").toArray())
                    if (!label.toString().isEmpty()) l.labels.insert(label.toString().toStdString());
        tests[t.toObject().value("name").toString().toStdString()] = l;
    }
    return tests;
}

}  // namespace

TEST(TestLabels, EveryTestHasOne) {
    const auto tests = listTests("");
    ASSERT_GT(tests.size(), 1u) << "ctest lists this build's tests";
    for (const auto& [name, test] : tests) {
        // The stand-in for a test executable that is not built fails on its own.
        if (name.ends_with("_NOT_BUILT")) continue;
        EXPECT_FALSE(test.labels.empty()) << name << " has no label";
    }
}

TEST(TestLabels, FilmSelectsEveryFilmTest) {
    std::set<std::string> executables;
    for (const auto& [name, test] : listTests("-L film")) executables.insert(test.executable);
    for (const char* binary : {"film_options_test", "film_desktop_test", "film_run_test"})
        EXPECT_EQ(executables.count(binary), 1u) << "`ctest -L film` runs no test of " << binary;
}
