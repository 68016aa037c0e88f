# The coach's scheduler and model with an injected clock and scheduler, no display.
orvane_test(coach_tests
  SOURCES CoachTest.cpp
  LIBS orvane_coach
  LABELS panel)

# The capsule drawn by Qt Quick headless (offscreen platform, software scene graph).
orvane_test(coach_view_tests
  SOURCES CoachViewTest.cpp
  LIBS orvane_coach
  LABELS panel)

# `orvane` on a desktop of its own: the capsule above a Dock, clicks through it, the
# hot key's paused notice.
pkg_check_modules(ORVANE_COACH_TEST_X REQUIRED IMPORTED_TARGET x11)
orvane_test(coach_desktop_tests
  SOURCES CoachDesktopTest.cpp
  LIBS orvane_test_support Qt6::Gui PkgConfig::ORVANE_COACH_TEST_X
  LABELS panel x11 gl
  TIMEOUT 120)
target_compile_definitions(coach_desktop_tests PRIVATE ORVANE_EXE="$<TARGET_FILE:orvane>")
add_dependencies(coach_desktop_tests orvane)
