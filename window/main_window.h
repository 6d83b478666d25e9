// The main window: a frame around one edit control that holds the text.
#pragma once
#include <windows.h>

// The main window's class, and the title that it shows.
extern const wchar_t MainWindowClass[];
extern const wchar_t MainWindowTitle[];

// The font of the edit control; deleted when the main window is destroyed.
extern HFONT EditFont;

// The window procedure of the main window's class.
LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
