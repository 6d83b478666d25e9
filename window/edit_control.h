// The edit control that holds the text, and its font: made here for the
// main window, and for the tests, which use the program's own control.
#pragma once
#include <windows.h>

// The height of the font's character cell, in pixels.
const int EditCellHeight = 22;

// "MS Gothic", fixed-pitch, with a character cell of height pixels; the
// caller deletes it.
HFONT CreateEditFont(int height);

// A multi-line, word-wrapping edit control with a vertical scroll bar,
// over the whole client area of parent, in font, that takes a text of
// any length; null when it cannot be made.
HWND CreateEditControl(HWND parent, HFONT font);
