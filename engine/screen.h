// The size of the work buffer, and of every plane drawn like it: 400 x 300
// pixels stored row after row, 400 to a row.
#pragma once

constexpr int SCREEN_W = 400;
constexpr int SCREEN_H = 300;
constexpr int SCREEN_PIXELS = SCREEN_W * SCREEN_H;
