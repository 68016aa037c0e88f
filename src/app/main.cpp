// `orvane`: the production modes chosen by the environment, `--panel`, or the
// interactive program on the X11 desktop.
#include "app/AppDelegate.h"
#include "app/CommandLine.h"
#include "app/InstanceChannel.h"
#include "app/Instances.h"
#include "app/SessionWatch.h"
#include "core/Settings.h"
#include "core/ShownValue.h"
#include "platform/audio/SdlAudioOutput.h"
#include "platform/autostart/XdgAutostart.h"
#include "platform/settings/IniSettingsStore.h"

#include "tools/film/Film.h"
#ifdef ORVANE_HAS_ICON
#include "tools/icon/IconRender.h"
#endif
#ifdef ORVANE_HAS_SHOT
#include "tools/shot/PanelShot.h"
#endif

#include <QApplication>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSocketNotifier>

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int gSignalPipe[2] = {-1, -1};

// Started with standard input, output or error closed (`orvane >&- 2>&-`, as some
// session launchers do), the next file opened would take that number: a log line
// would then land in whatever it is. Each closed one is opened on /dev/null first.
void openClosedStandardStreams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
}

// Only writes one byte: the rest happens on the main thread.
void onSignal(int sig) {
    const char c = char(sig);
    const int saved = errno;
    if (write(gSignalPipe[1], &c, 1) < 0) {
    }
    errno = saved;
}

// Early, before anything can send them: SIGTERM, SIGINT and SIGHUP end the program
// cleanly. (Quit and panel requests of other starts come through the channel.)
bool catchSignals() {
    if (pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &sa, nullptr);
    return true;
}

// `orvane --panel`: the copy running on this display opens its panel.
int askForPanel() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::fprintf(stderr, "orvane: Orvane is not running here: no X11 display (DISPLAY is not set)\n");
        return 1;
    }
    const instances::Place place = instances::placeFor(display, std::getenv("XDG_RUNTIME_DIR"));
    // A copy that is still starting answers once its event loop runs.
    switch (instances::send(place.socket, instances::Command::panel, std::chrono::seconds(10))) {
    case instances::Reply::done:
        return 0;
    case instances::Reply::nobody:
        std::fprintf(stderr, "orvane: Orvane is not running on display %s; start it with 'orvane' first\n",
                     shownValue(display).c_str());
        return 1;
    case instances::Reply::refused:
        std::fprintf(stderr, "orvane: %s does not belong to a copy of Orvane of this user\n",
                     shownValue(place.socket).c_str());
        return 1;
    case instances::Reply::silent:
        break;
    }
    std::fprintf(stderr, "orvane: the Orvane running on display %s did not answer\n", shownValue(display).c_str());
    return 1;
}

// Qt aborts when its X11 platform finds no server: look first, and say so in one line.
// A server that turns us away has libxcb print its reason on stderr; that text is
// caught and put into our line instead.
bool displayAnswers(const char* name) {
    const std::string shown = shownValue(name);
    const char* display = shown.c_str();
    int caught[2] = {-1, -1};
    const int savedErr = dup(STDERR_FILENO);
    const bool catching =
        savedErr >= 0 && pipe2(caught, O_CLOEXEC | O_NONBLOCK) == 0 && dup2(caught[1], STDERR_FILENO) >= 0;
    int screen = 0;
    xcb_connection_t* c = xcb_connect(name, &screen);
    const int error = xcb_connection_has_error(c);
    xcb_disconnect(c);
    std::string reason;
    if (catching) {
        dup2(savedErr, STDERR_FILENO);
        char buf[256];
        ssize_t n;
        while ((n = read(caught[0], buf, sizeof buf)) > 0) reason.append(buf, size_t(n));
    }
    for (int fd : {caught[0], caught[1], savedErr})
        if (fd >= 0) close(fd);
    std::replace(reason.begin(), reason.end(), '\n', ' ');
    while (!reason.empty() && reason.back() == ' ') reason.pop_back();

    if (error == 0) return true;
    if (error == XCB_CONN_CLOSED_PARSE_ERR)
        std::fprintf(stderr, "orvane: cannot open display '%s' (not a display name such as :0)\n", display);
    else if (!reason.empty())
        std::fprintf(stderr, "orvane: cannot open display '%s' (the X server refused the connection: %s)\n",
                     display, reason.c_str());
    else
        std::fprintf(stderr, "orvane: cannot open display '%s' (no X server answers there)\n", display);
    return false;
}

int productionMode(int argc, char** argv, bool* handled) {
    *handled = true;
    if (const char* out = std::getenv("ORVANE_ICON_OUT")) {
#ifdef ORVANE_HAS_ICON
        // GL on EGL's surfaceless platform: no display, no Qt platform.
        return IconRender::run(out);
#else
        std::fprintf(stderr, "orvane: ORVANE_ICON_OUT=%s: the icon renderer is not part of this build\n",
                     shownValue(out).c_str());
        return 1;
#endif
    }
    if (const char* dir = std::getenv("ORVANE_PANEL_SHOT")) {
#ifdef ORVANE_HAS_SHOT
        // Drawn offscreen in software, with the user's own settings (it changes them).
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        QGuiApplication app(argc, argv);
        QGuiApplication::setApplicationName("orvane");
        QGuiApplication::setOrganizationName("orvane");
        Settings::install(
            std::make_unique<Settings>(std::make_unique<IniSettingsStore>(), std::make_unique<XdgAutostart>()));
        return PanelShot::run(dir, Settings::shared());
#else
        std::fprintf(stderr, "orvane: ORVANE_PANEL_SHOT=%s: the panel screenshot tool is not part of this build\n",
                     shownValue(dir).c_str());
        return 1;
#endif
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
    // One malloc arena for every thread: the other threads (Qt's, the audio's)
    // allocate little, and an arena of its own keeps a megabyte or so resident each.
    mallopt(M_ARENA_MAX, 1);
    openClosedStandardStreams();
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
    // Qt's platform is X11's whatever the session asks for (Wayland sessions set
    // QT_QPA_PLATFORM=wayland): the overlay's windows, grabs and shapes are X11's,
    // and under Wayland DISPLAY names XWayland. Its own options stay.
    const QByteArray asked = qgetenv("QT_QPA_PLATFORM");
    if (!(asked == "xcb" || asked.startsWith("xcb:") || asked == "offscreen" || asked == "minimal"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if ((platform == "xcb" || platform.startsWith("xcb:")) && !displayAnswers(display)) return 1;

    // One copy per display: the copy running there is asked to quit, and has ended,
    // before this one takes the hot key and draws.
    std::string why;
    const std::unique_ptr<InstanceChannel> channel = InstanceChannel::claim(
        instances::placeFor(display, std::getenv("XDG_RUNTIME_DIR")), InstanceChannel::kPatience, &why);
    // The display knows the copy there too, wherever its runtime folder is.
    if (!channel || !channel->holdDisplay(display, InstanceChannel::kPatience, &why)) {
        std::fprintf(stderr, "orvane: %s\n", why.c_str());
        return 1;
    }

    // Where GL is drawn on the CPU (Mesa's llvmpipe), the overlay's frames are small
    // patches: waking the rasteriser's threads for each costs three times the drawing
    // itself. Drawn on this thread instead, unless the user chose otherwise.
    if (qEnvironmentVariableIsEmpty("LP_NUM_THREADS")) qputenv("LP_NUM_THREADS", "0");

    // Qt Quick (the panel, the coach) draws in software beside the overlays' EGL; see
    // Controller::create.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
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
        QObject::connect(signals.get(), &QSocketNotifier::activated, &delegate, [] {
            char c = 0;
            while (read(gSignalPipe[0], &c, 1) == 1) QCoreApplication::quit();
        });
    }

    if (!delegate.launch()) return app.exec();  // the moved copy takes over; this one ends
    delegate.serve(*channel);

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
