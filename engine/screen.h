// The size of the work buffer, and of every plane drawn like it: 400 x 300
// pixels stored row after row, 400 to a row.
#pragma once

constexpr int SCREEN_W = 400;
constexpr int SCREEN_H = 300;
constexpr int SCREEN_PIXELS = SCREEN_W * SCREEN_H;

// The middle of the picture, where the camera's view axis lands.
constexpr float SCREEN_CX = SCREEN_W / 2.0f;
constexpr float SCREEN_CY = SCREEN_H / 2.0f;
