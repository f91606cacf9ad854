// Drawing the clock's lines, building the mask of the text mode and composing the picture over
// the backdrop onto the ClockWindow.
#pragma once

#include <cstdint>

#include "platform/types.h"

struct RenderObjects {
  HBRUSH ShadowBrush;
  HBRUSH SilkBrush;
  int16_t lineOverflow = 0;
  // Rows of TextBitmap the lines of the current pass drew into, [redrawnTop, redrawnBottom);
  // empty when none was drawn.
  int16_t redrawnTop = 0, redrawnBottom = 0;
  // What the picture on the screen was composed with (where TextBitmap's corner fell in the
  // window, the text mode and colour): a pass that changes none of it composes only the rows
  // of the lines it redrew.
  int16_t composedLeft = INT16_MIN, composedTop = INT16_MIN, composedMode = -1;
  COLORREF composedColor = 0;
};
extern RenderObjects Render;

// Results of UpdateClockLines.
constexpr int kLinesOverflow = 0;
constexpr int kLinesUnchanged = 1;
constexpr int kLinesRedrawn = 2;

void RenderClock(HWND window);
int UpdateClockLines();
void DrawDateLine();
void DrawWeekdayLine();
void DrawTimeLine();
void BuildMask();
void RepaintClock(HDC dc);
int StartClockDisplay(HWND window);
// The screen changed: metrics, fonts, layout and placement afresh. Returns `alive`.
int FollowDisplayChange(HWND window);
void FreeClockGraphics();
