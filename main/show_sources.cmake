# The sources of main/ that make the show itself, apart from the window, the
# terminal, the sound output and the offline modes: the timeline and its
# scene loop, the show's data, the music position and the checkpoints of the
# jumps. The native build makes the library velmora_timeline of them, the
# web build (web/CMakeLists.txt) compiles them into the page.
set(velmora_show_sources timeline.cpp show_loop.cpp show_data.cpp music_sync.cpp checkpoint.cpp)
list(TRANSFORM velmora_show_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
