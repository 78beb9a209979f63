// make_music: the module bytes of "muzo.xm".
#include "kit/music.h"
#include "kit/assets.h"

std::vector<uint8_t> make_music() { return xm_write(compose_music()); }
