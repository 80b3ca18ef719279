# Install rules and the bundle of the program.
set(TALVERN_BUNDLE_KEY "" CACHE FILEPATH "The private key (PEM) that seals the bundle target's TALVERN.app")
set(_packaging "${CMAKE_CURRENT_SOURCE_DIR}/packaging")
set(_icon "${TALVERN_BUILD_ROOT}/apps/pages/brand/app-icon-128.png")

if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/main.cpp")
  include(GNUInstallDirs)
  install(PROGRAMS "${CMAKE_BINARY_DIR}/talvern" DESTINATION "${CMAKE_INSTALL_BINDIR}")
  install(FILES "${_packaging}/talvern.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
  install(FILES "${_icon}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps" RENAME talvern.png)

  # build/TALVERN.app, sealed with TALVERN_BUNDLE_KEY when one is given.
  add_custom_target(bundle
    COMMAND bash "${_packaging}/make_bundle.sh" "$<TARGET_FILE:talvern>" "${_icon}" "${CMAKE_BINARY_DIR}"
            "$<TARGET_FILE:talvern-seal>" "${TALVERN_BUNDLE_KEY}"
    DEPENDS talvern talvern-seal
    COMMENT "Laying out TALVERN.app"
    VERBATIM)
endif()
