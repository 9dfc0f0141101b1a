// Message filters: an object the framework loop offers every message to while it is the application's
// capture filter (the mouse tracker derives from it).
#pragma once

#include <windows.h>

#include "framework/nkobject.h"

class CNkMsgFilter : public CNkHeapObject {
public:
    CNkMsgFilter() : m_hWnd(nullptr) {}
    virtual ~CNkMsgFilter() {}
    // A message, or null when the queue is empty; non-zero when the filter consumed it (for null:
    // when it wants to be called again without waiting).
    virtual int Filter(MSG* msg) { return 0; }

    HWND m_hWnd;  // the window the filter serves
};
