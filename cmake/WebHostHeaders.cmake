# The header-only libraries of the WebAssembly build, from the system's
# include folder (the same Debian packages the desktop build uses), under the
# names the desktop build finds them by. Each is linked alone into a folder
# of its own, so that no other system header stands in for the WebAssembly
# C library's.
function(headview_host_headers target path)
  string(MAKE_C_IDENTIFIER ${target} library)
  set(stage ${PROJECT_BINARY_DIR}/host-headers/${library})
  get_filename_component(name ${path} NAME)
  if(NOT EXISTS /usr/include/${path})
    message(FATAL_ERROR "no /usr/include/${path}: install the desktop build's header-only libraries (scripts/packages.sh)")
  endif()
  file(MAKE_DIRECTORY ${stage})
  if(NOT IS_SYMLINK ${stage}/${name})
    file(CREATE_LINK /usr/include/${path} ${stage}/${name} SYMBOLIC)
  endif()
  add_library(${library} INTERFACE)
  target_include_directories(${library} SYSTEM INTERFACE ${stage}${ARGN})
  add_library(${target} ALIAS ${library})
endfunction()

headview_host_headers(CLI11::CLI11 CLI)
headview_host_headers(nlohmann_json::nlohmann_json nlohmann)
# stb's headers are included by their own names, from their folder.
headview_host_headers(PkgConfig::STB stb /stb)
# Debian links the implementations from its shared library; here they are
# built from the headers, as the headers allow (the tools use these three).
file(WRITE ${PROJECT_BINARY_DIR}/host-headers/stb.c
     "#define STB_IMAGE_IMPLEMENTATION\n#define STB_IMAGE_WRITE_IMPLEMENTATION\n"
     "#define STB_IMAGE_RESIZE_IMPLEMENTATION\n#include <stb_image.h>\n#include <stb_image_write.h>\n"
     "#include <stb_image_resize.h>\n")
add_library(stb STATIC ${PROJECT_BINARY_DIR}/host-headers/stb.c)
target_link_libraries(stb PRIVATE PkgConfig__STB)
target_link_libraries(PkgConfig__STB INTERFACE stb)
