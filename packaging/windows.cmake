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

# The viewer's icon: its front pose from the README's picture, the head and
# shoulders at 256, 64 and 48 pixels, the face alone at 32 and 16, where the
# whole pose would be a blue square with a dot.
find_program(HEADVIEW_CONVERT convert REQUIRED)
set(icon ${CMAKE_CURRENT_BINARY_DIR}/headview.ico)
set(pose +gravity -crop 308x364+0+0 +repage -gravity center -extent 300x300)
set(face +gravity -crop 170x170+69+55 +repage)
add_custom_command(OUTPUT ${icon}
  COMMAND ${HEADVIEW_CONVERT} ${PROJECT_SOURCE_DIR}/docs/demo-head.png
          ( -clone 0 ${pose} -resize 256x256 ) ( -clone 0 ${pose} -resize 64x64 )
          ( -clone 0 ${pose} -resize 48x48 ) ( -clone 0 ${face} -resize 32x32 )
          ( -clone 0 ${face} -resize 16x16 ) -delete 0 ${icon}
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
    # The name freeglut loads for its windows, the first icon Explorer shows.
    set(icon_line "GLUT_ICON ICON \"${icon}\"")
    set(icon_note " and its icon")
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${program}.rc)
  configure_file(windows/program.rc.in ${rc} @ONLY)
  # In the program's own folder, where its sources are compiled.
  set_source_files_properties(${rc} TARGET_DIRECTORY ${program} PROPERTIES OBJECT_DEPENDS "${manifest};${icon}")
  target_sources(${program} PRIVATE ${rc})
endforeach()

install(TARGETS ${programs} RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
# The copyright file with the licence's text, in Windows line ends.
string(REPLACE "\n" "\r\n" copyright_text_crlf "${copyright_text}")
set(copyright_file ${CMAKE_CURRENT_BINARY_DIR}/copyright.txt)
file(WRITE ${copyright_file} "${copyright_text_crlf}")
install(FILES ${copyright_file} DESTINATION .)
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
set(CPACK_RESOURCE_FILE_LICENSE ${copyright_file})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
set(CPACK_NSIS_PACKAGE_NAME "headview ${PROJECT_VERSION}")
set(CPACK_NSIS_DISPLAY_NAME "headview ${PROJECT_VERSION}")
set(CPACK_NSIS_MUI_ICON ${icon})
set(CPACK_NSIS_MUI_UNIICON ${icon})
set(CPACK_NSIS_INSTALLED_ICON_NAME headview.exe)
set(CPACK_NSIS_MODIFY_PATH ON)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_MENU_LINKS README.md "headview README")
# The programs sit at the top of the install folder, as in the ZIP: that
# folder is the one put on PATH (CPack's own script pushes a bin folder).
set(nsis_template_in ${CMAKE_ROOT}/Modules/Internal/CPack/NSIS.template.in)
file(READ ${nsis_template_in} nsis_template)
string(REPLACE "Push $INSTDIR\\bin\n" "Push $INSTDIR\n" nsis_fixed "${nsis_template}")
# Uninstalling leaves no vendor key behind once its own key is gone.
set(own_key_removal "DeleteRegKey /ifempty SHCTX \"Software\\@CPACK_PACKAGE_VENDOR@\\@CPACK_PACKAGE_INSTALL_REGISTRY_KEY@\"")
string(REPLACE "${own_key_removal}"
  "${own_key_removal}\n  DeleteRegKey /ifempty SHCTX \"Software\\@CPACK_PACKAGE_VENDOR@\""
  nsis_fixed "${nsis_fixed}")
string(REGEX MATCHALL "Push \\$INSTDIR\n" path_pushes "${nsis_fixed}")
string(REGEX MATCHALL "DeleteRegKey /ifempty SHCTX \"Software\\\\@CPACK_PACKAGE_VENDOR@\"" vendor_removals "${nsis_fixed}")
list(LENGTH path_pushes path_push_count)
list(LENGTH vendor_removals vendor_removal_count)
if(NOT path_push_count EQUAL 2 OR NOT vendor_removal_count EQUAL 1)
  message(FATAL_ERROR "${nsis_template_in} is not the installer script windows.cmake knows how to adapt")
endif()
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/nsis/NSIS.template.in "${nsis_fixed}")
set(CPACK_MODULE_PATH ${CMAKE_CURRENT_BINARY_DIR}/nsis)
# The demo head, made by the installed make-demo-head in the install folder,
# is the folder the viewer's shortcuts start in (a shortcut's working folder
# is the one set when it is made); its files go again on uninstalling.
set(demo_files head7.arg 3ds_tez1.tga 3ds_tez2.tga 3ds_tez3.tga 3ds_tez4.tga 3ds_tez5.tga 3ds_tez6.tga
               3ds_tez7.tga)
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "
  nsExec::Exec '\"$INSTDIR\\make-demo-head.exe\" \"$INSTDIR\\demo\"'
  Pop $0")
set(CPACK_NSIS_CREATE_ICONS_EXTRA "
  SetOutPath \"$INSTDIR\\demo\"
  CreateShortCut \"$SMPROGRAMS\\$STARTMENU_FOLDER\\headview.lnk\" \"$INSTDIR\\headview.exe\"
  StrCmp \"$INSTALL_DESKTOP\" \"1\" 0 +2
    CreateShortCut \"$DESKTOP\\headview.lnk\" \"$INSTDIR\\headview.exe\"
  SetOutPath \"$INSTDIR\"")
set(CPACK_NSIS_DELETE_ICONS_EXTRA "
  Delete \"$SMPROGRAMS\\$MUI_TEMP\\headview.lnk\"
  StrCmp \"$INSTALL_DESKTOP\" \"1\" 0 +2
    Delete \"$DESKTOP\\headview.lnk\"")
set(demo_removal "")
foreach(file IN LISTS demo_files)
  string(APPEND demo_removal "\n  Delete \"$INSTDIR\\demo\\${file}\"")
endforeach()
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "${demo_removal}\n  RMDir \"$INSTDIR\\demo\"")
set(CPACK_VERBATIM_VARIABLES ON)
include(CPack)
