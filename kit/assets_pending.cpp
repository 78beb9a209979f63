// TEMPORARY: empty stand-ins for the scenes and the music until their
// writers land (kit/scenes*.cpp and kit/music*.cpp). Whoever lands one of
// them deletes its definition here; make-assets refuses to write a library
// or a module while either is empty.
#include "kit/assets.h"

std::vector<KitMember> make_scenes() { return {}; }
std::vector<uint8_t> make_music() { return {}; }
