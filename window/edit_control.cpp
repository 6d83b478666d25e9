// The edit control that holds the text, and its font.
#include "edit_control.h"

HFONT CreateEditFont(int height)
{
    return CreateFontW(
        /* cHeight         */ height, // the character cell, in pixels
        /* cWidth          */ 0,
        /* cEscapement     */ 0,
        /* cOrientation    */ 0,
        /* cWeight         */ FW_NORMAL,
        /* bItalic         */ FALSE,
        /* bUnderline      */ FALSE,
        /* bStrikeOut      */ FALSE,
        /* iCharSet        */ DEFAULT_CHARSET,
        /* iOutPrecision   */ OUT_DEFAULT_PRECIS,
        /* iClipPrecision  */ CLIP_DEFAULT_PRECIS,
        /* iQuality        */ DEFAULT_QUALITY,
        /* iPitchAndFamily */ FIXED_PITCH | FF_MODERN,
        /* pszFaceName     */ L"MS Gothic");
}

HWND CreateEditControl(HWND parent, HFONT font)
{
    const DWORD editStyle = WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_WANTRETURN | ES_AUTOVSCROLL | ES_MULTILINE;

    // Created at the client size it is about to get from WM_SIZE, so that a
    // loaded text is wrapped once, at its real width, and not first at
    // width 0 (a line per character for text without spaces).
    RECT client;
    GetClientRect(parent, &client);

    HWND edit = CreateWindowExW(
        /* dwExStyle    */ 0,
        /* lpClassName  */ L"EDIT",
        /* lpWindowName */ L"",
        /* dwStyle      */ editStyle,
        /* X, Y         */ 0, 0,
        /* nWidth       */ client.right,
        /* nHeight      */ client.bottom,
        /* hWndParent   */ parent,
        /* hMenu        */ nullptr,
        /* hInstance    */ nullptr,
        /* lpParam      */ nullptr);
    if (edit == nullptr)
        return nullptr;

    // The default limit of about 30,000 units would take no keystroke in a
    // larger file and cut a large paste short; 0 sets the largest limit.
    SendMessageW(edit, EM_SETLIMITTEXT, 0, 0);
    SendMessageW(edit, WM_SETFONT, WPARAM(font), TRUE);
    return edit;
}
