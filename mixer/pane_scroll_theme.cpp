// The scroll bar panes in the visual-style look: the parts of the system's "Scrollbar" class drawn
// through the program's theme record, so that the bars look like the system's own bars.
#include "mixer/pane_view.h"

#include "framework/xptheme.h"

namespace {

// Parts and states of the "Scrollbar" class.
enum : int {
    SBPART_ARROW = 1, SBPART_THUMBHORZ = 2, SBPART_THUMBVERT = 3,
    SBPART_LOWERHORZ = 4, SBPART_UPPERHORZ = 5, SBPART_LOWERVERT = 6, SBPART_UPPERVERT = 7,
};
// All four arrows are the same part, so the state picks the direction as well as the look: the
// left arrow is 9 at rest and 11 when pressed.
enum : int {
    SBSTATE_NORMAL = 1, SBSTATE_PRESSED = 3,
    ARROW_UPNORMAL = 1, ARROW_UPPRESSED = 3, ARROW_DOWNNORMAL = 5, ARROW_DOWNPRESSED = 7,
    ARROW_LEFTNORMAL = 9, ARROW_LEFTPRESSED = 11, ARROW_RIGHTNORMAL = 13, ARROW_RIGHTPRESSED = 15,
};

using PFNTRANSPARENT = BOOL(WINAPI*)(void* theme, int part, int state);
using PFNPARENTBACKGROUND = HRESULT(WINAPI*)(HWND window, HDC dc, const RECT* rect);

// Negative sizes count as empty too.
bool Empty(const RECT& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

} // namespace

// False means nothing was drawn and the caller has to paint the classic look. That happens when
// theming is off, or the theme handle or the drawing function is missing; the other two functions
// are optional.
bool PaneScroll_PaintThemed(HWND window, HDC dc, const tSCROLLPARTS& parts)
{
    void* theme = g_XPTheme.handles[XPTHEME_SCROLLBAR];
    auto draw = reinterpret_cast<PFNXPDRAWTHEMEBACKGROUND>(g_XPTheme.entry[XPTHEMEFN_DRAWTHEMEBACKGROUND]);
    if (!g_XPTheme.active || !theme || !draw)
        return false;
    auto transparent = reinterpret_cast<PFNTRANSPARENT>(g_XPTheme.entry[XPTHEMEFN_ISTHEMEBACKGROUNDPARTIALLYTRANSPARENT]);
    auto parentBackground = reinterpret_cast<PFNPARENTBACKGROUND>(g_XPTheme.entry[XPTHEMEFN_DRAWTHEMEPARENTBACKGROUND]);
    auto part = [&](int id, int state, const RECT& r) {
        // Covers arrows that were left out of the layout and track pieces of no width.
        if (Empty(r))
            return;
        // Rounded parts show what lies under the bar at their corners.
        if (transparent && transparent(theme, id, state)) {
            if (!parentBackground || FAILED(parentBackground(window, dc, &r)))
                FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
        }
        draw(theme, dc, id, state, &r, nullptr);
    };
    const bool v = parts.vertical;
    const RECT& t = parts.track;
    // Without a thumb there is nothing to split the track, so one piece covers it.
    if (Empty(parts.thumb)) {
        part(v ? SBPART_LOWERVERT : SBPART_LOWERHORZ, SBSTATE_NORMAL, t);
    } else {
        const RECT& b = parts.thumb;
        // The track is drawn in two pieces around the thumb. For a track from 17 to 383 and a
        // thumb from 194 to 383, lower is 17 to 194 and upper is empty, so it is skipped.
        const RECT lower = v ? RECT{t.left, t.top, t.right, b.top} : RECT{t.left, t.top, b.left, t.bottom};
        const RECT upper = v ? RECT{t.left, b.bottom, t.right, t.bottom} : RECT{b.right, t.top, t.right, t.bottom};
        part(v ? SBPART_LOWERVERT : SBPART_LOWERHORZ, SBSTATE_NORMAL, lower);
        part(v ? SBPART_UPPERVERT : SBPART_UPPERHORZ, SBSTATE_NORMAL, upper);
        // The pressed numbers are 10 for the thumb, 1 for the first arrow and 4 for the second;
        // any other value draws everything at rest.
        part(v ? SBPART_THUMBVERT : SBPART_THUMBHORZ, parts.pressed == 10 ? SBSTATE_PRESSED : SBSTATE_NORMAL, b);
    }
    const bool firstDown = parts.pressed == 1, secondDown = parts.pressed == 4;
    if (v) {
        part(SBPART_ARROW, firstDown ? ARROW_UPPRESSED : ARROW_UPNORMAL, parts.first);
        part(SBPART_ARROW, secondDown ? ARROW_DOWNPRESSED : ARROW_DOWNNORMAL, parts.second);
    } else {
        part(SBPART_ARROW, firstDown ? ARROW_LEFTPRESSED : ARROW_LEFTNORMAL, parts.first);
        part(SBPART_ARROW, secondDown ? ARROW_RIGHTPRESSED : ARROW_RIGHTNORMAL, parts.second);
    }
    return true;
}
