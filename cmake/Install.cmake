# Installing Orvane, and packing the installed tree as a .deb with CPack.
#
#   cmake --install build --prefix ~/.local    # or /usr/local, the default
#   scripts/package                            # build/package/orvane_<version>_<arch>.deb
#
# The program finds its pictures beside its binary (<prefix>/bin/../share/orvane):
# the renderer its sky pictures in share/orvane/render, the film director the sample
# desktop in share/orvane/film, the panel its scene pictures in share/orvane/thumbs.
# That is why bin/ and share/ are fixed here rather than
# taken from GNUInstallDirs, whose folders may be moved one by one.
set(ORVANE_INSTALL_BIN bin)
set(ORVANE_INSTALL_SHARE share)

if(TARGET orvane)
  install(TARGETS orvane RUNTIME DESTINATION ${ORVANE_INSTALL_BIN})
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/render/ DESTINATION ${ORVANE_INSTALL_SHARE}/orvane/render)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/film/ DESTINATION ${ORVANE_INSTALL_SHARE}/orvane/film)
# The panel's scene pictures; a scene without one shows a black card.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/thumbs/ DESTINATION ${ORVANE_INSTALL_SHARE}/orvane/thumbs)
install(FILES ${PROJECT_SOURCE_DIR}/resources/desktop/orvane.desktop DESTINATION ${ORVANE_INSTALL_SHARE}/applications)
# The snowflake tile, at every size: the icon layers of ORVANE_ICON_OUT (snowman, snow
# front, bulbs) make a fine large picture but a blur at 16 to 48 pixels, and a set
# that changed picture with its size would not read as one program.
install(FILES ${PROJECT_SOURCE_DIR}/resources/desktop/orvane.svg
        DESTINATION ${ORVANE_INSTALL_SHARE}/icons/hicolor/scalable/apps)

# ---- The .deb ----------------------------------------------------------------
# Shared libraries are found by dpkg-shlibdeps; what the program loads or runs by
# name (the QML modules, Mesa's drivers, the fonts its labels ask for, ffmpeg for
# films) is listed by hand.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "Snow falls over the X11 desktop in three depth layers, drifts with the wind\n\
and piles up on windows, the panel and the screen bottoms; a tray icon opens a\n\
small panel and a music box plays carols. Needs a compositing window manager.")
set(CPACK_PACKAGE_CONTACT "Orvane developers" CACHE STRING "The .deb's Maintainer field")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR}/package)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-templates, \
qml6-module-qtquick-layouts, qml6-module-qtquick-window, qml6-module-qtqml-workerscript, \
libegl-mesa0, libgl1-mesa-dri, fonts-noto-cjk, fonts-arphic-ukai, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ffmpeg")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "picom")
include(CPack)
