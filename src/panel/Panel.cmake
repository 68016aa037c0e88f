# The panel: C++ models over the settings (PanelModel), the card pictures
# (SceneThumbs), our own symbol pictures (PanelSymbol) and the window that hosts the
# QML views of qml/ (PanelHost).
add_library(orvane_panel STATIC
  ${CMAKE_CURRENT_LIST_DIR}/PanelActions.h
  ${CMAKE_CURRENT_LIST_DIR}/PanelHost.cpp ${CMAKE_CURRENT_LIST_DIR}/PanelHost.h
  ${CMAKE_CURRENT_LIST_DIR}/PanelHover.cpp ${CMAKE_CURRENT_LIST_DIR}/PanelHover.h
  ${CMAKE_CURRENT_LIST_DIR}/PanelModel.cpp ${CMAKE_CURRENT_LIST_DIR}/PanelModel.h
  ${CMAKE_CURRENT_LIST_DIR}/PanelSymbol.cpp ${CMAKE_CURRENT_LIST_DIR}/PanelSymbol.h
  ${CMAKE_CURRENT_LIST_DIR}/PointerPresses.cpp ${CMAKE_CURRENT_LIST_DIR}/PointerPresses.h
  ${CMAKE_CURRENT_LIST_DIR}/SceneThumbs.cpp ${CMAKE_CURRENT_LIST_DIR}/SceneThumbs.h
)
set_target_properties(orvane_panel PROPERTIES AUTOMOC ON)
target_include_directories(orvane_panel PUBLIC ${PROJECT_SOURCE_DIR}/src)
# Builds run from the build tree find the card pictures in the sources.
target_compile_definitions(orvane_panel PRIVATE ORVANE_THUMBS_SOURCE="${PROJECT_SOURCE_DIR}/resources/thumbs")
pkg_check_modules(ORVANE_PANEL_XI REQUIRED IMPORTED_TARGET x11 xi)
target_link_libraries(orvane_panel PUBLIC orvane_core orvane_audio Qt6::Quick Qt6::Qml Qt6::Gui
  PRIVATE PkgConfig::ORVANE_PANEL_XI)

qt_add_resources(orvane_panel orvane_panel_qml
  PREFIX /orvane/panel
  BASE ${CMAKE_CURRENT_LIST_DIR}/qml
  FILES
    qml/PanelView.qml qml/Ink.qml qml/SceneCard.qml qml/TipRow.qml qml/KeyCap.qml
    qml/ToggleRow.qml qml/IconSlider.qml qml/PanelSlider.qml qml/PanelSwitch.qml
    qml/PanelButton.qml qml/LanguageMenu.qml qml/MusicRow.qml qml/FocusMark.qml
    qml/PanelTip.qml)
