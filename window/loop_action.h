// What the message loop does with a message before the usual dispatch.
#pragma once
#include <windows.h>

enum LoopAction {
    LoopPassOn, // translated and dispatched, as every message is
    LoopClose,  // the main window is destroyed first, then passed on
    LoopDrop,   // neither translated nor dispatched
};

// The loop's decision for one retrieved message, from its number and
// wParam alone; the window it is addressed to does not count.
LoopAction LoopActionFor(UINT message, WPARAM wParam);
