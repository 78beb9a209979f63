// TEMPORARY: an empty stand-in for the music until kit/music*.cpp lands;
// whoever lands make_music deletes this file. make-assets writes no module
// while the music is empty, and says so.
#include "kit/assets.h"

std::vector<uint8_t> make_music() { return {}; }
