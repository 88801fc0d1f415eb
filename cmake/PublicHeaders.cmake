# headview_public_headers(target path...): code that links `target` may
# include what each path names, and no other part of the tree, so an include
# can only follow an arrow that the build declares. A path is a folder (all
# its headers, "folder/name.h") or a single header ("folder/name.h" alone),
# for a folder whose headers belong to more than one target.
# Each target gets an include directory of its own, holding a link to each
# of its paths.
function(headview_public_headers target)
  set(stage ${PROJECT_BINARY_DIR}/public/${target})
  get_target_property(type ${target} TYPE)
  set(scope PUBLIC)
  if(type STREQUAL "INTERFACE_LIBRARY")
    set(scope INTERFACE)
  endif()
  foreach(path IN LISTS ARGN)
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${path})
      message(FATAL_ERROR "headview_public_headers(${target}): no ${path}")
    endif()
    get_filename_component(parent ${stage}/${path} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT IS_SYMLINK ${stage}/${path})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${path} ${stage}/${path} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} ${scope} ${stage})
endfunction()
