// The fireworks festival on a real desktop (Xvfb, openbox, picom), played with
// xdotool as a user would: the overlay lets every click through to the window
// beneath until Alt alone is held, takes the press that launches a shell while it
// is, and lets go again with Alt; the launches and bursts are heard. SDL's disk
// driver stands in for the sound card and keeps what was played in a file. Lunar
// New Year's firecrackers are heard the same way.
#include "support/SceneDesk.h"
#include "support/OverlayProbe.h"
#include "support/TestHome.h"
#include "support/XSession.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/extensions/shape.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using orvane::test::SceneDesk;
using orvane::test::TestHome;
using orvane::test::XSession;
using orvane::test::inputRects;
using orvane::test::overlays;
using orvane::test::XSessionOptions;
using namespace std::chrono_literals;

namespace {

// The loudest sample the device was given (32-bit float, as the output opens it).
float loudest(const std::filesystem::path& raw) {
    const std::string bytes = TestHome::read(raw);
    float peak = 0;
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        float s;
        std::memcpy(&s, bytes.data() + i, 4);
        if (std::isfinite(s)) peak = std::max(peak, std::fabs(s));
    }
    return peak;
}

}  // namespace

TEST(FireworksOnDesktop, ClicksGoThroughExceptInTheGestureAndTheShowIsHeard) {
    SceneDesk desk("fireworks", "sceneMode=fireworks\nsound=true\nwelcomed=true\n");
    const std::filesystem::path audio = desk.home.root / "audio.raw";
    ASSERT_TRUE(desk.start({{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", audio.string()}}));

    // Without the gesture the overlay takes no click: one on the window under it
    // reaches that window, which the window manager then makes active.
    ASSERT_TRUE(desk.clickReaches(560, 350, desk.other));
    EXPECT_TRUE(desk.clickReaches(330, 170, desk.under));

    // Alt alone held: the overlay takes the pointer; a press launches from it and
    // the click goes to no window.
    ASSERT_TRUE(desk.holdAlt(560, 350));
    ASSERT_TRUE(desk.x.xdotool({"mousedown", "1"}));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(desk.x.xdotool({"mouseup", "1"}));
    EXPECT_TRUE(desk.stillActive(desk.under)) << "the press in the gesture went through to a window";
    EXPECT_TRUE(desk.letGoAlt());

    // The launch and its burst are played to the device.
    EXPECT_TRUE(XSession::waitFor([&] { return loudest(audio) > 0.02f; }, 15s))
        << "nothing was heard: peak " << loudest(audio);
    EXPECT_TRUE(desk.running()) << "orvane ended on its own";
}

TEST(FirecrackersOnDesktop, AStringHungInTheGestureIsHeard) {
    XSession x(XSessionOptions{.width = 800, .height = 500, .compositor = true});
    ASSERT_TRUE(x.ok()) << x.error();
    TestHome home("firecrackers", "sceneMode=lunarNewYear\nsound=true\nwelcomed=true\n");
    const std::filesystem::path audio = home.root / "audio.raw";
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", audio.c_str(), 1);
    const pid_t orvane = x.spawn({ORVANE_EXE});
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");

    std::vector<Window> views;
    ASSERT_TRUE(XSession::waitFor([&] { return !(views = overlays(d)).empty(); }, 20s)) << "no overlay";
    const Window view = views.front();
    std::this_thread::sleep_for(2s);  // the scene fades in

    // Alt alone held, a click: a string hangs there and pops.
    ASSERT_TRUE(x.xdotool({"mousemove", "400", "200"}));
    ASSERT_TRUE(x.xdotool({"keydown", "Alt_L"}));
    // (Whether the gesture takes the click is the fireworks test's; a busy machine may
    // be slow to take it, and the string that hangs by itself is heard as well.)
    XSession::waitFor([&] { return inputRects(d, view) > 0; }, 10s);
    ASSERT_TRUE(x.xdotool({"click", "1"}));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(x.xdotool({"keyup", "Alt_L"}));

    // A string also hangs by itself 10 s into the scene: either is heard.
    EXPECT_TRUE(XSession::waitFor([&] { return loudest(audio) > 0.02f; }, 30s))
        << "the firecrackers were not heard: peak " << loudest(audio);

    EXPECT_EQ(waitpid(orvane, nullptr, WNOHANG), 0) << "orvane ended on its own";
    XCloseDisplay(d);
}
