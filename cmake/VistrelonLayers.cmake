# Every folder of code is a layer: a static library (or a program) whose include root is a folder
# of the build tree holding a link to its source folder alone, so it sees only the headers of
# itself and of what it links. An include that the map in ARCHITECTURE.md does not allow fails
# to build.

# Makes build/layers/<name>/<name> point at <dir>; sets _layer_root to build/layers/<name>.
function(vistrelon_layer_root name dir)
  set(_root ${CMAKE_BINARY_DIR}/layers/${name})
  file(MAKE_DIRECTORY ${_root})
  if(NOT EXISTS ${_root}/${name})
    file(CREATE_LINK ${dir} ${_root}/${name} SYMBOLIC)
  endif()
  set(_layer_root ${_root} PARENT_SCOPE)
endfunction()

# vistrelon_<name>: every source of the folder <name> beside the calling CMakeLists.txt and of its
# sub-folders, but main.cpp files (programs live in programs/).
function(vistrelon_layer name)
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  list(FILTER _src EXCLUDE REGEX ".*/main\\.cpp$")
  add_library(vistrelon_${name} STATIC ${_src})
  vistrelon_layer_root(${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name})
  target_include_directories(vistrelon_${name} PUBLIC ${_layer_root})
endfunction()

# A program: its own folder's sources, no include root of its own, the layers it links.
function(vistrelon_program target folder)
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  add_executable(${target} ${_src})
  target_link_libraries(${target} PRIVATE ${ARGN})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endfunction()
