// Which other copies share our display: read from a process's own environment.
#include <gtest/gtest.h>

#include "app/Instances.h"

#include <fstream>
#include <iterator>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A sleeping child with exactly this environment.
pid_t sleeper(const char* displayEntry) {
    const pid_t pid = fork();
    if (pid == 0) {
        char* argv[] = {const_cast<char*>("sleep"), const_cast<char*>("30"), nullptr};
        char* envWith[] = {const_cast<char*>("A=1"), const_cast<char*>(displayEntry), nullptr};
        char* envWithout[] = {const_cast<char*>("A=1"), nullptr};
        execve("/bin/sleep", argv, displayEntry ? envWith : envWithout);
        _exit(127);
    }
    return pid;
}

}  // namespace

TEST(Instances, ReadsTheDisplayOfAnotherProcess) {
    struct Case {
        const char* entry;
        std::string display;
    };
    const Case cases[] = {{"DISPLAY=:7", ":7"}, {"DISPLAY=", ""}, {nullptr, ""}, {"XDISPLAY=:3", ""}};
    for (const Case& k : cases) {
        const pid_t p = sleeper(k.entry);
        ASSERT_GT(p, 0);
        // Wait until the child's new environment is in place (it holds the marker A=1).
        for (int i = 0; i < 400; ++i) {
            std::ifstream in("/proc/" + std::to_string(p) + "/environ", std::ios::binary);
            const std::string env((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (env.rfind("A=1", 0) == 0) break;
            usleep(5000);
        }
        const std::optional<std::string> seen = instances::displayOf(p);
        EXPECT_EQ(seen, std::optional<std::string>(k.display)) << (k.entry ? k.entry : "(none)");
        kill(p, SIGKILL);
        waitpid(p, nullptr, 0);
    }
    EXPECT_EQ(instances::displayOf(999999999), std::nullopt);
}

// Only a copy that has its handler in place is asked for the panel; SIGUSR1 would end
// any other.
TEST(Instances, TellsWhichProcessesCatchASignal) {
    const pid_t plain = fork();
    if (plain == 0) {
        pause();
        _exit(0);
    }
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t catching = fork();
    if (catching == 0) {
        signal(SIGUSR1, [](int) {});
        const char c = 1;
        (void)!write(ready[1], &c, 1);
        pause();
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    close(ready[1]);

    EXPECT_FALSE(instances::catches(plain, SIGUSR1));
    EXPECT_TRUE(instances::catches(catching, SIGUSR1));
    EXPECT_FALSE(instances::catches(catching, SIGUSR2));
    EXPECT_FALSE(instances::catches(999999999, SIGUSR1));
    for (pid_t p : {plain, catching}) {
        kill(p, SIGKILL);
        waitpid(p, nullptr, 0);
    }
}

// One X server under several spellings: a copy started with ":0.0" is still ours to end.
TEST(Instances, KnowsOneDisplayUnderItsSpellings) {
    struct Case {
        const char *a, *b;
        bool same;
    };
    const Case cases[] = {
        {":0", ":0", true},          {":0", ":0.0", true},        {":0.1", ":0", true},
        {"unix:0", ":0", true},      {":0", ":1", false},         {":10", ":1", false},
        {":1.0", ":10", false},      {"host:0", ":0", false},     {"host:0.0", "host:0", true},
        {"", "", true},              {"", ":0", false},           {"[::1]:0", "[::1]:0.0", true},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(instances::sameDisplay(k.a, k.b), k.same) << '"' << k.a << "\" \"" << k.b << '"';
        EXPECT_EQ(instances::sameDisplay(k.b, k.a), k.same) << '"' << k.b << "\" \"" << k.a << '"';
    }
}
