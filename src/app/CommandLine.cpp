/*
 * Turns the argument list into one action plus an error text, and builds the help and version
 * texts as strings, leaving printing and exit codes to the caller.
 */
#include "app/CommandLine.h"

// Expects the arguments without the program name, which would itself be rejected as unexpected. An
// empty list keeps the default action, run.
CommandLine CommandLine::parse(const std::vector<std::string>& args) {
    CommandLine cl;
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
            cl.action = Action::help;
            return cl;
        }
        if (a == "--version") {
            cl.action = Action::version;
            return cl;
        }
        if (a == "--panel") {
            cl.action = Action::panel;
            continue;  // a later --help or --version still wins
        }
        // The first unknown argument ends the scan, so "--bogus --help" gives the error, and
        // "--panel x" turns panel into an error too.
        cl.action = Action::error;
        // rfind with position 0 tests only the start of the string; a lone "-" therefore counts as
        // an option, an empty argument does not.
        cl.error = a.rfind("-", 0) == 0 ? "unrecognized option '" + a + "'" : "unexpected argument '" + a + "'";
        return cl;
    }
    return cl;
}

std::string CommandLine::helpText(const std::string& program) {
    return "Usage: " + program + " [OPTION]\n"
           "Turn the desktop into a small seasonal scene: snow that falls and piles on\n"
           "your windows, snowmen, festivals, a music box.\n"
           "\n"
           "      --panel    open the panel of the running Orvane (for desktops\n"
           "                 without a tray)\n"
           "  -h, --help     display this help and exit\n"
           "      --version  output version information and exit\n"
           "\n"
           "Ctrl+Alt+Super+S pauses and resumes the scene; Quit is in the panel.\n"
           "\n"
           "Production modes, chosen by the environment:\n"
           "  ORVANE_FILM=DIR        render a film of a scene into DIR through ffmpeg\n"
           "  ORVANE_ICON_OUT=DIR    render the icon layers into DIR\n"
           "  ORVANE_PANEL_SHOT=DIR  write panel and coach screenshots into DIR\n";
}

std::string CommandLine::versionText() {
    return std::string("orvane ") + ORVANE_VERSION + "\n";
}
