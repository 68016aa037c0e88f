# The real QML panel on Qt's offscreen platform, and its card pictures.
find_package(Qt6 REQUIRED COMPONENTS Test)
orvane_test(panel_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/PanelViewTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PanelThumbsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PanelUseTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PanelTestSupport.h
  LIBS orvane_panel Qt6::Test
  LABELS panel)

# The panel of a real `orvane` on Xvfb with openbox, picom and trayer.
pkg_check_modules(ORVANE_PANEL_TEST_X REQUIRED IMPORTED_TARGET x11)
orvane_test(panel_desktop_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PanelDesktopTest.cpp
  LIBS orvane_panel orvane_test_support Qt6::Test PkgConfig::ORVANE_PANEL_TEST_X
  LABELS panel x11 gl
  TIMEOUT 150)
target_compile_definitions(panel_desktop_tests PRIVATE ORVANE_EXE="$<TARGET_FILE:orvane>")
add_dependencies(panel_desktop_tests orvane)
