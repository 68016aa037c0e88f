#include "app/CommandLine.h"
#include "core/SceneID.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::string program = argc > 0 ? argv[0] : "orvane";
    const CommandLine cl = CommandLine::parse(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    switch (cl.action) {
    case CommandLine::Action::help:
        std::fputs(CommandLine::helpText(program).c_str(), stdout);
        return 0;
    case CommandLine::Action::version:
        std::fputs(CommandLine::versionText().c_str(), stdout);
        return 0;
    case CommandLine::Action::error:
        std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", program.c_str(), cl.error.c_str(),
                     program.c_str());
        return 2;
    case CommandLine::Action::run:
        break;
    }

    const SceneID today = SceneID::forDate(SceneID::today());
    std::printf("orvane %s: today's scene is %s (%s)\n", ORVANE_VERSION, today.name().c_str(),
                std::string(today.rawValue()).c_str());
    return 0;
}
