// A stand-in for a running copy of the program: waits to be ended, or with "quit"
// ends the other copies of itself and prints how many it signalled, with "end PID"
// ends that one copy and prints 1 (or 0 when it was none), with "exe" waits for a
// line on its input and then prints where it thinks it runs from, and with "become"
// waits for a line and then turns into another program (sleep) under the same pid.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/process/Install.h"

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "quit") == 0) {
        std::printf("%d\n", install::quitOtherCopies());
        return 0;
    }
    if (argc > 2 && std::strcmp(argv[1], "end") == 0) {
        std::printf("%d\n", install::endCopy(pid_t(std::atol(argv[2]))) ? 1 : 0);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "become") == 0) {
        char line[16];
        if (!std::fgets(line, sizeof line, stdin)) return 1;
        execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
        return 127;
    }
    if (argc > 1 && std::strcmp(argv[1], "exe") == 0) {
        char line[16];
        if (!std::fgets(line, sizeof line, stdin)) return 1;
        std::printf("[%s]\n", install::executablePath().c_str());
        return 0;
    }
    for (;;) pause();
}
