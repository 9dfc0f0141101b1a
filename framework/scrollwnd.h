// The scrolling window: a CNkWnd whose content is larger than its client area. It asks the derived
// class for the content's size, shows and sizes its two scroll bars to fit, scrolls on scroll-bar
// messages and the mouse wheel and moves the client image with the position. Each bar is kept by a
// CNkScrollBar (range, steps, position, clamping and snapping). After a scroll-bar message moved the
// image the window receives NKWM_SCROLLED with the bar in wParam. User-interface thread only.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "framework/nkwnd.h"
#include "result.h"

// Sent after a scroll-bar message moved the image: wParam NKSB_HORZ or NKSB_VERT.
#define NKWM_SCROLLED 1941

enum : int32_t { NKSB_HORZ = 0, NKSB_VERT = 1 };

class CNkScrollBar : public CNkHeapObject {
public:
    CNkScrollBar();
    virtual ~CNkScrollBar();
    virtual void Reserved();

    int32_t m_nMax;
    int32_t m_nMin;
    int32_t m_nPage;         // the visible extent
    int32_t m_nLineStep;
    int32_t m_nPageStep;
    int32_t m_nGranularity;  // positions below the end are multiples of it
    int32_t m_bDisable;      // 1: a bar not needed stays visible, disabled
    int32_t m_nPos;
    int32_t m_nBar;          // NKSB_HORZ or NKSB_VERT
    HWND m_hWnd;
};

// The six steps the scroll-steps operation fills.
struct tNKSCROLLSTEPS {
    int32_t hPage;
    int32_t vPage;
    int32_t hLine;
    int32_t vLine;
    int32_t hGranularity;
    int32_t vGranularity;
};

class CNkScrollWnd : public CNkWnd {
public:
    // Both bars: range 0 to 100, page 1, line step 1, page step 10, granularity 1.
    CNkScrollWnd();
    ~CNkScrollWnd() override;
    LRESULT WindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    // 5. The content's size; 0x80004001 (the default) means no scrolling.
    virtual NKRESULT GetContentSize(int32_t* width, int32_t* height);
    // 6. The steps for a client rectangle; non-zero when filled. The default: half the client as
    //    page steps, 1 for the line steps and granularities.
    virtual int GetScrollSteps(const RECT* client, tNKSCROLLSTEPS* steps);

    CNkScrollBar m_HorzBar;
    CNkScrollBar m_VertBar;
    int32_t m_aReserved[2];
    int32_t m_nWheelSum;     // wheel units not yet turned into lines
    int32_t m_bUpdating;     // the bars are being recomputed (a WM_SIZE then does not recurse)
};

// Recomputes both bars from the content size; the derived class calls it when the size changes.
void CNkScrollWnd_UpdateScrollBars(CNkScrollWnd* wnd);

void CNkScrollBar_Construct(CNkScrollBar* bar, int32_t minimum, int32_t maximum, int32_t page, int32_t lineStep,
                            int32_t pageStep, int32_t granularity, int32_t disable);
// Stores the range and steps and gives the system bar its range and page.
void CNkScrollBar_SetRange(CNkScrollBar* bar, int32_t minimum, int32_t maximum, int32_t page, int32_t lineStep,
                           int32_t pageStep, int32_t granularity, BOOL redraw);
// Clamps and snaps the position, gives it to the system bar and answers the final position less the
// previous one. The window is not scrolled.
int32_t CNkScrollBar_SetPos(CNkScrollBar* bar, int32_t position, BOOL redraw);
// Applies a scroll code (SB_LINEUP ... SB_ENDSCROLL) to the system bar's state; when the position
// moved, scrolls the window's image, sends NKWM_SCROLLED and updates the window at once.
void CNkScrollBar_ScrollBy(CNkScrollBar* bar, int code);
// The position a request becomes within the bar's own range (the snapping of CNkScrollBar_SetPos).
int32_t CNkScrollBar_Snap(const CNkScrollBar* bar, int32_t position);
// The last position: maximum - (page - 1) for a page of at least 2, never below the minimum.
int32_t CNkScrollBar_LastPos(const CNkScrollBar* bar);
