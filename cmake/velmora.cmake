# velmora_library(NAME [EXCLUDE files...] [LINK libs...])
# A static library made of every .cpp directly in the current folder but the
# excluded ones (names in the folder, or full paths); new files are picked up
# on the next build. A folder with no sources yet becomes an interface library.
function(velmora_library name)
  cmake_parse_arguments(ARG "" "" "LINK;EXCLUDE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(ex ${ARG_EXCLUDE})
    if(NOT IS_ABSOLUTE ${ex})
      set(ex ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
    endif()
    list(REMOVE_ITEM srcs ${ex})
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LINK})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_LINK})
  endif()
endfunction()

# Every library of the project, for tests and benchmarks.
set(VELMORA_ALL_LIBS velmora_driver velmora_timeline velmora_kitlib velmora_music velmora_video
    velmora_platform velmora_show velmora_effects velmora_engine velmora_cpu CACHE INTERNAL "")
