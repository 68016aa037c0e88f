// `orvane`: the production modes chosen by the environment, `--panel`, or the
// interactive program on the X11 desktop.
#include "app/AppDelegate.h"
#include "app/CommandLine.h"
#include "app/Instances.h"
#include "app/SessionWatch.h"
#include "core/Settings.h"
#include "platform/audio/SdlAudioOutput.h"
#include "platform/autostart/XdgAutostart.h"
#include "platform/settings/IniSettingsStore.h"

#include "tools/film/Film.h"

#include <QApplication>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int gSignalPipe[2] = {-1, -1};

// Only writes one byte: the rest happens on the main thread.
void onSignal(int sig) {
    const char c = char(sig);
    const int saved = errno;
    if (write(gSignalPipe[1], &c, 1) < 0) {
    }
    errno = saved;
}

// Early, before anything can send them: SIGUSR1 asks to open the panel (its default
// action would end the process); SIGTERM, SIGINT and SIGHUP end it cleanly.
bool catchSignals() {
    if (pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int s : {SIGUSR1, SIGTERM, SIGINT, SIGHUP}) sigaction(s, &sa, nullptr);
    return true;
}

// `orvane --panel`: the running copy opens its panel.
int askForPanel() {
    const std::vector<pid_t> others = instances::panelHolders();
    int asked = 0;
    for (pid_t p : others)
        if (kill(p, SIGUSR1) == 0) ++asked;
    if (asked == 0) {
        std::fprintf(stderr, "orvane: Orvane is not running; start it with 'orvane' first\n");
        return 1;
    }
    return 0;
}

int productionMode(int argc, char** argv, bool* handled) {
    *handled = true;
    if (const char* out = std::getenv("ORVANE_ICON_OUT")) {
        std::fprintf(stderr, "orvane: ORVANE_ICON_OUT=%s: the icon renderer is not part of this build\n", out);
        return 1;
    }
    if (const char* dir = std::getenv("ORVANE_PANEL_SHOT")) {
        std::fprintf(stderr, "orvane: ORVANE_PANEL_SHOT=%s: the panel screenshot tool is not part of this build\n",
                     dir);
        return 1;
    }
    if (const char* dir = std::getenv("ORVANE_FILM")) {
        // Films need no display: Qt's offscreen platform, EGL surfaceless for GL.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        return Film::run(dir);
    }
    *handled = false;
    return 0;
}

}  // namespace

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
    case CommandLine::Action::panel:
        return askForPanel();
    case CommandLine::Action::run:
        break;
    }

    bool handled = false;
    const int status = productionMode(argc, argv, &handled);
    if (handled) return status;

    const bool caught = catchSignals();

    // The overlay needs an X11 display (XWayland will do); Qt must use it too.
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::fprintf(stderr, "orvane: no X11 display (DISPLAY is not set); Orvane runs in an X11 session, "
                             "or under XWayland\n");
        return 1;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    // Where GL is drawn on the CPU (Mesa's llvmpipe), the overlay's frames are small
    // patches: waking the rasteriser's threads for each costs three times the drawing
    // itself. Drawn on this thread instead, unless the user chose otherwise.
    if (qEnvironmentVariableIsEmpty("LP_NUM_THREADS")) qputenv("LP_NUM_THREADS", "0");

    QApplication app(argc, argv);
    QApplication::setApplicationName("orvane");
    QApplication::setOrganizationName("orvane");
    QApplication::setQuitOnLastWindowClosed(false);

    installSdlAudioOutput();
    Settings::install(std::make_unique<Settings>(std::make_unique<IniSettingsStore>(), std::make_unique<XdgAutostart>()));

    AppDelegate delegate(Settings::shared(), AppDelegate::Options{});

    std::unique_ptr<QSocketNotifier> signals;
    if (caught) {
        signals = std::make_unique<QSocketNotifier>(gSignalPipe[0], QSocketNotifier::Read);
        QObject::connect(signals.get(), &QSocketNotifier::activated, &delegate, [&delegate] {
            char c = 0;
            while (read(gSignalPipe[0], &c, 1) == 1) {
                if (c == SIGUSR1) delegate.reopen();
                else QCoreApplication::quit();
            }
        });
    }

    if (!delegate.launch()) return app.exec();  // the moved copy takes over; this one ends

    SessionWatch session;
    QObject::connect(&session, &SessionWatch::awayChanged, &delegate, [&delegate](bool away) { delegate.setLocked(away); });
    QObject::connect(&session, &SessionWatch::displaysAsleepChanged, &delegate,
                     [&delegate](bool asleep) { delegate.setDisplayAsleep(asleep); });
    auto applyPower = [&delegate, &session] {
        if (Controller* c = delegate.controller()) c->setPowerState(session.onBattery(), session.powerSaver());
    };
    QObject::connect(&session, &SessionWatch::powerChanged, &delegate, applyPower);
    applyPower();
    if (session.displaysAsleep()) delegate.setDisplayAsleep(true);

    return app.exec();
}
