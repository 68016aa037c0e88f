#include <cstdio>

int main() {
    std::printf("orvane %s\n", ORVANE_VERSION);
    return 0;
}
