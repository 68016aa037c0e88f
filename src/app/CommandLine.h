// The command line of `orvane`, in the usual GNU form.
#pragma once

#include <string>
#include <vector>

struct CommandLine {
    enum class Action { run, panel, help, version, error };
    Action action = Action::run;
    std::string error;  // for Action::error: what was wrong

    static CommandLine parse(const std::vector<std::string>& args);
    static std::string helpText(const std::string& program);
    static std::string versionText();
};
