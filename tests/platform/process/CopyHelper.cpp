// A stand-in for a running copy of the program: waits to be ended, or with "quit"
// ends the other copies of itself and prints how many it signalled.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/process/Install.h"

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "quit") == 0) {
        std::printf("%d\n", install::quitOtherCopies());
        return 0;
    }
    for (;;) pause();
}
