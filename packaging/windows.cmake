# What a Windows user gets (included by CMakeLists.txt here for a Windows
# build): console programs with a manifest and version information, the
# viewer with an icon; a ZIP with the programs at its top level, and an NSIS
# installer (Start-menu entries, an uninstaller, PATH if asked for).
#   cpack --config build/windows/CPackConfig.cmake -B build/package

set(programs headview)
if(HEADVIEW_TOOLS)
  list(APPEND programs arg-info arg-convert arg-export make-demo-head)
endif()
set_target_properties(${programs} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)

set(description_headview "headview: a textured 3-D head model viewer")
set(description_arg-info "arg-info: what the viewer makes of a model folder")
set(description_arg-convert "arg-convert: a mesh into a model folder")
set(description_arg-export "arg-export: a model folder as glTF, OBJ, Collada, PLY or STL")
set(description_make-demo-head "make-demo-head: writes the demo head model folder")

# The viewer's icon: its front pose from the README's picture.
find_program(HEADVIEW_CONVERT convert REQUIRED)
set(icon ${CMAKE_CURRENT_BINARY_DIR}/headview.ico)
add_custom_command(OUTPUT ${icon}
  COMMAND ${HEADVIEW_CONVERT} ${PROJECT_SOURCE_DIR}/docs/demo-head.png -crop 308x364+0+0 +repage
          -gravity center -extent 300x300 -define icon:auto-resize=256,64,48,32,16 ${icon}
  DEPENDS ${PROJECT_SOURCE_DIR}/docs/demo-head.png
  VERBATIM)
add_custom_target(headview-icon DEPENDS ${icon})
add_dependencies(headview headview-icon)

set(manifest ${CMAKE_CURRENT_SOURCE_DIR}/windows/program.manifest)
foreach(program IN LISTS programs)
  set(description ${description_${program}})
  set(icon_line "")
  set(icon_note "")
  if(program STREQUAL "headview")
    set(icon_line "1 ICON \"${icon}\"")
    set(icon_note " and its icon")
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${program}.rc)
  configure_file(windows/program.rc.in ${rc} @ONLY)
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${manifest};${icon}")
  target_sources(${program} PRIVATE ${rc})
endforeach()

install(TARGETS ${programs} RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/COPYRIGHT DESTINATION . RENAME copyright.txt)
install(FILES ${PROJECT_SOURCE_DIR}/docs/demo-head.png ${PROJECT_SOURCE_DIR}/docs/own-head.png DESTINATION docs)

set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_PACKAGE_NAME headview)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The headview authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer of a textured 3-D head model, with tools for its model folders")
set(CPACK_PACKAGE_FILE_NAME headview-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY headview)
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/COPYRIGHT)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
set(CPACK_NSIS_PACKAGE_NAME "headview ${PROJECT_VERSION}")
set(CPACK_NSIS_DISPLAY_NAME "headview ${PROJECT_VERSION}")
set(CPACK_NSIS_MUI_ICON ${icon})
set(CPACK_NSIS_MUI_UNIICON ${icon})
set(CPACK_NSIS_INSTALLED_ICON_NAME headview.exe)
set(CPACK_NSIS_MODIFY_PATH ON)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_PACKAGE_EXECUTABLES headview headview)
set(CPACK_NSIS_MENU_LINKS README.md "headview README")
include(CPack)
