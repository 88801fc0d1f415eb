# headview_public_headers(target folder...): code that links `target` may
# include the headers of each folder as "folder/name.h", and no other part of
# the tree, so an include can only follow an arrow that the build declares.
# Each target gets an include directory of its own, holding a link to each of
# its folders.
function(headview_public_headers target)
  set(stage ${PROJECT_BINARY_DIR}/include/${target})
  get_target_property(type ${target} TYPE)
  set(scope PUBLIC)
  if(type STREQUAL "INTERFACE_LIBRARY")
    set(scope INTERFACE)
  endif()
  foreach(folder IN LISTS ARGN)
    get_filename_component(parent ${stage}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT IS_SYMLINK ${stage}/${folder})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${stage}/${folder} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} ${scope} ${stage})
endfunction()
