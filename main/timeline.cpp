#include "main/timeline.h"

namespace {

// The scenes draw nothing yet: the work buffer is shown as it is.
void enter_intro() {}
void draw_intro() {}
void enter_tree() {}
void draw_tree() {}
void enter_car() {}
void draw_car() {}
void enter_wobble() {}
void draw_wobble() {}
void enter_fruit() {}
void draw_fruit() {}
void enter_gears() {}
void draw_gears() {}
void enter_warp() {}
void draw_warp() {}
void enter_flashes() {}
void draw_flashes() {}
void enter_glow() {}
void draw_glow() {}
void enter_drawing() {}
void draw_drawing() {}
void enter_sunset() {}
void draw_sunset() {}

} // namespace

const SceneSteps timeline[kSceneCount] = {
    {4, enter_intro, draw_intro},    {8, enter_tree, draw_tree},
    {12, enter_car, draw_car},       {16, enter_wobble, draw_wobble},
    {18, enter_fruit, draw_fruit},   {20, enter_gears, draw_gears},
    {24, enter_warp, draw_warp},     {28, enter_flashes, draw_flashes},
    {32, enter_glow, draw_glow},     {34, enter_drawing, draw_drawing},
    {37, enter_sunset, draw_sunset},
};
