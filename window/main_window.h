// The main window: a frame around one edit control that holds the text.
#pragma once
#include <windows.h>

// The font of the edit control; deleted when the main window is destroyed.
extern HFONT EditFont;

// The window procedure of the main window's class "E".
LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
