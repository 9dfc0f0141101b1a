// A view divided into four panes: the view itself (pane 0, the content) and three panes of their
// own that take their room from the client first (a horizontal scroll bar, an empty pane, a header
// row). The view routes every mouse message to the pane under the pointer, owns a tooltip and a hover
// highlight, paints through an off-screen bitmap and keeps a horizontal extent with a visible range.
//
// User-interface thread only.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <limits.h>
#include <stdint.h>

class CPaneView;

// A hit code: the pane index in the high 16 bits, the pane's part code in the low.
inline uint32_t PaneView_PaneOf(uint32_t code) { return code >> 16; }

enum : LRESULT { PANE_NODROP = 32648 };
enum : int32_t { PANE_ARROW = 32512 };
// The view's fitting request (a dock window fitting itself to the content).
enum : UINT { PANEVIEW_FIT = 1564 };
// The horizontal scroll bar's options: no zoom buttons, no thumb edges, hidden while all is shown.
enum : uint32_t { HSCROLL_NOZOOM = 0x20, HSCROLL_NOEDGES = 0x80, HSCROLL_AUTOHIDE = 0x100 };
// View flags.
enum : uint32_t { PVF_RANGESET = 0x1, PVF_TIPACTIVE = 0x2, PVF_TIPREADY = 0x40, PVF_TIPCHANGED = 0x800 };
// Special zoom steps: the whole extent, level 0, the preferred level.
enum : int32_t { PANEZOOM_ALL = (int32_t)0x80000001, PANEZOOM_NONE = 0x7fffffff, PANEZOOM_DEFAULT = (int32_t)0x80000000 };
// The scroll bar's repeat timer on the view's window.
enum : UINT_PTR { PANE_TIMER_REPEAT = 2 };

class CViewPane {
public:
    virtual ~CViewPane() = default;
    // The view passes itself first. Defaults: init 1, hit test 0, drop PANE_NODROP, cursor the arrow.
    virtual int     Init(CPaneView* view, int teardown);
    // Takes the pane's room from the remaining rectangle and sets its width and height.
    virtual void    Layout(CPaneView* view, RECT* remaining);
    virtual int32_t HitTest(CPaneView* view, int x, int y);
    virtual LRESULT Drop(CPaneView* view, int x, int y, const void* data, int phase);
    virtual int32_t Cursor(CPaneView* view, uint32_t code);
    virtual LRESULT Message(CPaneView* view, UINT msg, WPARAM wParam, LPARAM lParam);
    virtual void    Paint(CPaneView* view, HDC dc, const RECT& dirty);
    virtual void    Timer(CPaneView* view, UINT_PTR id);
    virtual void    ContextHelp(CPaneView* view, POINT client);
    virtual void    Spare(CPaneView* view, intptr_t a, intptr_t b);
    virtual void    Created(CPaneView* view);
    virtual void    Destroying(CPaneView* view);
    virtual void    Attached(CPaneView* view, int tipRecreated);

    uint32_t m_dwOptions = 0;
    RECT     m_rc = {};
    int32_t  m_nWidth = 0, m_nHeight = 0;
    uint32_t m_dwHitBase = 0;
};

// A scroll bar's parts in the visual-style look: true when the program's visual styles are in
// effect and the "Scrollbar" class is open (else the caller draws the classic look). The rectangles
// are the track (from the first arrow's end to the second's start), the thumb (empty for none) and
// the two arrows (empty without arrows); pressed is the part held down and drawn pressed.
struct tSCROLLPARTS {
    bool vertical;
    RECT track, thumb, first, second;
    int32_t pressed;   // 0, 1 the first arrow, 4 the second, 10 the thumb
};
bool PaneScroll_PaintThemed(HWND window, HDC dc, const tSCROLLPARTS& parts);

// What the two scroll bar panes share: the part held down, its repeat, and the look of the parts.
// Part codes of both: the first arrow 1, the track before 2 and after 3 the thumb, the second
// arrow 4, the thumb 10.
class CViewScrollPane : public CViewPane {
public:
    enum : int32_t { PART_THUMB = 10 };
    int32_t m_nExtent = 0;
    int32_t m_nScale = 1, m_nArrow = 0;
    RECT    m_rcThumb = {};
    int32_t m_nPressed = 0;
    bool    m_bShown = false;  // the pressed part is drawn pressed

protected:
    static bool IsStepPart(int32_t part) { return part >= 1 && part <= 4; }
    virtual void Step(CPaneView* view, int32_t part) = 0;
    // A press on a part: a drag of the thumb from start, or a step of an arrow or the track that
    // repeats while held.
    void Press(CPaneView* view, int32_t part, int x, int y, int32_t start);
    void Release(CPaneView* view, WPARAM wParam, LPARAM lParam);
    void Cancel(CPaneView* view);
    // The repeat timer: another step while the pointer is near the bar and over the held part.
    void Repeat(CPaneView* view, bool nearBar, int32_t partHere);
    // The track, thumb and arrows of the parts in the themed look, else the classic one.
    void PaintParts(CPaneView* view, HDC dc, const tSCROLLPARTS& parts);
};

// The horizontal scroll bar pane: drawn by the view itself; its parts are the arrows (1, 4), the
// track either side of the thumb (2, 3) and the thumb (10).
class CViewHScrollBar : public CViewScrollPane {
public:
    enum : int32_t { PART_LEFT = 1, PART_PAGELEFT = 2, PART_PAGERIGHT = 3, PART_RIGHT = 4 };
    void    Layout(CPaneView* view, RECT* remaining) override;
    int32_t HitTest(CPaneView* view, int x, int y) override;
    LRESULT Message(CPaneView* view, UINT msg, WPARAM wParam, LPARAM lParam) override;
    void    Paint(CPaneView* view, HDC dc, const RECT& dirty) override;
    void    Timer(CPaneView* view, UINT_PTR id) override;
    RECT    ThumbRect(const CPaneView* view) const;

    int32_t m_nTrackLeft = 0, m_nTrackRight = 0, m_nRightEnd = 0;
    int32_t m_nZoom = 0;       // the view's zoom level
private:
    void Step(CPaneView* view, int32_t part) override;
};

// The vertical scroll bar pane: the horizontal bar turned on its side, over the view's vertical
// range (parts: up 1, track above 2 and below 3 the thumb, down 4, thumb 10). Views carry one; the
// Mixer places it among no panes.
class CViewVScrollBar : public CViewScrollPane {
public:
    enum : int32_t { PART_UP = 1, PART_PAGEUP = 2, PART_PAGEDOWN = 3, PART_DOWN = 4 };
    void    Layout(CPaneView* view, RECT* remaining) override;
    int32_t HitTest(CPaneView* view, int x, int y) override;
    LRESULT Message(CPaneView* view, UINT msg, WPARAM wParam, LPARAM lParam) override;
    void    Paint(CPaneView* view, HDC dc, const RECT& dirty) override;
    void    Timer(CPaneView* view, UINT_PTR id) override;
    RECT    ThumbRect(const CPaneView* view) const;

    int32_t m_nTrackTop = 0, m_nTrackBottom = 0, m_nBottomEnd = 0;
    int32_t m_nZoom = 1;
private:
    void Step(CPaneView* view, int32_t part) override;
    void MoveTo(CPaneView* view, int32_t start);
};

class CPaneView : public CViewPane {
public:
    CPaneView();
    ~CPaneView() override;

    // 13-32, in their order; the base does 13-19 and 25, the others return 0.
    // Pane 0 keeps what the other panes left.
    void    Layout(CPaneView* view, RECT* remaining) override;
    virtual void    DestroyAndFree(int free);
    virtual void    SetExtent(int32_t extent);
    virtual int32_t ZoomForLength(int32_t length);
    virtual int32_t LengthForZoom(int32_t level);
    virtual void    VExtentChanged() {}
    virtual int32_t VZoomForLength(int32_t) { return 1; }
    virtual int32_t VLength() { return m_nVPage; }
    virtual LRESULT OnNotify(NMHDR*) { return 0; }
    virtual LRESULT OnCommand(UINT, LPARAM) { return 0; }
    virtual LRESULT OnKey(UINT, WPARAM, LPARAM) { return 0; }
    virtual LRESULT OnKeyMapCommand(UINT, uint32_t, LPARAM) { return 0; }
    virtual LRESULT OnEdit(UINT) { return 0; }
    virtual LRESULT OnHelp(HELPINFO*);
    virtual void    OnSettingsChange() {}
    virtual LRESULT OnPalette(UINT) { return 0; }
    virtual void    Reparented(HWND, HWND) {}
    virtual void    FirstAttach(HWND) {}
    virtual void    Detached() {}
    virtual void    FocusGained() {}
    virtual void    FocusLost() {}
    // The fitting request.
    virtual LRESULT OnFit(WPARAM, LPARAM) { return 0; }

    // The view on a window of the caller's (a dock item's client); again for another window.
    void    Attach(HWND hwnd);
    void    Detach();
    LRESULT WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    void    LayoutPanes(UINT type, int width, int height);
    void    SetVisibleRange(int32_t start, int32_t length, uint32_t flags);
    int     Scroll(int32_t delta);
    void    Zoom(int32_t step);
    void    MouseOver(int x, int y);
    void    SetHotRect(const RECT* rect, uint32_t code);
    void    ContextRequest(int screenX, int screenY, uint32_t code, int fromMouse);
    void    PaintView(HDC dc, const RECT* dirty);
    // A pane's hit test names its tooltip through this.
    void    SetTipText(const wchar_t* text);
    void    SetPane(int index, CViewPane* pane);
    CViewPane* Pane(int index) const { return index >= 0 && index < 4 ? m_apPanes[index] : nullptr; }
    // The capture for a pane's gesture: timers reach the pane only while it is held.
    void    BeginCapture();
    void    EndCapture();

    HWND     m_hwnd = nullptr;
    int32_t  m_nClientW = 0, m_nClientH = 0;
    uint32_t m_dwViewFlags = 0;
    CViewPane* m_apPanes[4] = {};
    int32_t  m_nDragX = 2, m_nDragY = 2;
    uint32_t m_dwHitCode = 0;
    POINT    m_ptHover = {INT_MIN, INT_MIN};
    bool     m_bCapture = false;
    uint32_t m_dwHotCode = 0;
    RECT     m_rcHot = {};
    HWND     m_hTip = nullptr;
    TOOLINFOW m_tool = {};
    wchar_t  m_szTip[260] = {};
    uint32_t m_dwContextCode = 0;
    int      m_bContextFromMouse = 0;
    POINT    m_ptContext = {};
    CViewHScrollBar m_hscroll;
    CViewVScrollBar m_vscroll;
    CViewPane m_empty;
    RECT     m_rcContent = {};
    int32_t  m_nContentW = 1, m_nContentH = 1;
    int32_t  m_nStart = 0, m_nLength = 0, m_nCentre = 0, m_nPage = 1, m_nMargin = 0;
    int32_t  m_nVStart = 0, m_nVLength = 0, m_nVCentre = 0, m_nVPage = 1, m_nVMargin = 0;
    int32_t  m_nVZoom = 1;
    // The drag record of a pane's press: where and the visible start then.
    POINT    m_ptPress = {};
    int32_t  m_nPressStart = 0;

private:
    void ReadDragThresholds();
    void MakeTip();
    void ClearHot();
    void Route(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
    bool m_bAttachedOnce = false;
};

// The window that shows a hover highlight now (null for none).
HWND PaneView_GetHoverWindow();
