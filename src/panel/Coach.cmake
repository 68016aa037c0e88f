# The coach: the lesson scheduler and its model, the capsule's window and its Qt Quick
# view (qml/Coach*.qml, compiled into the library's resources under qrc:/orvane/coach).
add_library(orvane_coach STATIC
  Coach.cpp Coach.h
  CoachModel.cpp CoachModel.h
  CoachPanel.cpp CoachPanel.h
)
set_target_properties(orvane_coach PROPERTIES AUTOMOC ON)
target_include_directories(orvane_coach PUBLIC ${PROJECT_SOURCE_DIR}/src)
pkg_check_modules(ORVANE_COACH_XCB REQUIRED IMPORTED_TARGET xcb)
target_link_libraries(orvane_coach PUBLIC orvane_core orvane_world Qt6::Core Qt6::Gui Qt6::Quick Qt6::Qml
  PRIVATE PkgConfig::ORVANE_COACH_XCB)
qt_add_resources(orvane_coach coach_qml
  PREFIX /orvane/coach
  BASE qml
  FILES qml/CoachView.qml qml/CoachCapsule.qml qml/CoachKey.qml
)
