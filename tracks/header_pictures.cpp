/*
 * Keeps drawn header parts and whole headers in off-screen bitmaps and copies them with BitBlt
 * when the same key comes again. HeaderPicture_Draw takes a look and adds it to the open record,
 * copies the held picture, or draws it onto the parts' sheet first. The key a record gathers can
 * go to HeaderPicture_DrawWhole, which holds one picture per id and draws it again when the key or
 * the size differs. Measured texts live beside the parts and are dropped with them. The state is
 * global and has no locks, so calls must stay on one thread.
 */
#include "tracks/header_pictures.h"

#include <string.h>
#include <wchar.h>

#include <algorithm>
#include <iterator>

#include <unordered_map>
#include <vector>

namespace {

// The pictures share one bitmap, kept selected: selecting a bitmap costs more than drawing a part.
// They are packed in shelves of one height; when the sheet is full every picture is dropped and
// drawn again as it is needed.
constexpr int kSheetWidth = 1024, kSheetHeight = 2048;
// Reaching this count empties the whole table before the next entry goes in. Plain extents and cut
// lengths count together.
constexpr size_t kMostExtents = 4096;

// Holds no size: the width and height are part of the key, so a picture found always matches the
// caller's rectangle.
struct tPICTURE {
    int x = 0, y = 0;
};

// A strip of the sheet from y down; used is the next free x. Places are only appended, and are
// given back by clearing all shelves.
struct tSHELF {
    int y, height, used;
};

// Looked up by a look's bytes without making a string of them.
struct tKEYHASH {
    using is_transparent = void;
    // A string_view and a string with the same characters hash alike by the standard, so a lookup
    // by view finds the stored string.
    size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
};

struct tWKEYHASH {
    using is_transparent = void;
    size_t operator()(std::wstring_view key) const { return std::hash<std::wstring_view>{}(key); }
};

// A text's key (the font's handle, a mark, then the text) on the stack while it is short.
class CTextKey {
public:
    // With 64-bit handles the font takes 4 of the 128 inline characters, so texts up to 124 (122
    // with a mark) need no heap. The view points into this object and is good only while it lives.
    CTextKey(HDC dc, const wchar_t* text, int count, wchar_t mark = 0, wchar_t width = 0)
    {
        const uintptr_t font = reinterpret_cast<uintptr_t>(GetCurrentObject(dc, OBJ_FONT));
        const size_t head = sizeof(font) / sizeof(wchar_t);
        const size_t n = head + (mark ? 2 : 0) + static_cast<size_t>(count);
        wchar_t* to = n <= std::size(m_inline) ? m_inline : (m_long.resize(n), m_long.data());
        memcpy(to, &font, sizeof(font));
        size_t at = head;
        // The mark and width keep a cut-length entry apart from the plain extent of the same font
        // and text, as both live in one table.
        if (mark) {
            to[at++] = mark;
            to[at++] = width;
        }
        memcpy(to + at, text, static_cast<size_t>(count) * sizeof(wchar_t));
        m_view = std::wstring_view(to, n);
    }
    std::wstring_view View() const { return m_view; }

private:
    wchar_t m_inline[128];
    std::wstring m_long;
    std::wstring_view m_view;
};

struct tPICTURES {
    std::unordered_map<std::string, tPICTURE, tKEYHASH, std::equal_to<>> pictures;
    std::vector<tSHELF> shelves;
    int bottom = 0;
    int64_t bytes = 0;
    HDC dc = nullptr;
    HBITMAP sheet = nullptr;
    HGDIOBJ oldBitmap = nullptr;
    std::unordered_map<std::wstring, SIZE, tWKEYHASH, std::equal_to<>> extents;   // the font's handle, then the text
};

// A part that draws with a system colour missing here would keep its old picture after that colour
// changed. Add the colour here first.
constexpr int kLookColours[] = {COLOR_BTNFACE, COLOR_BTNTEXT, COLOR_GRAYTEXT, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW,
                                COLOR_3DDKSHADOW, COLOR_3DLIGHT, COLOR_WINDOW, COLOR_WINDOWTEXT, COLOR_HIGHLIGHT};

// The colours of the open paint pass.
struct tPASS {
    // The colours below are valid only while this is above zero.
    int depth = 0;
    COLORREF colours[std::size(kLookColours)] = {};
};
tPASS g_Pass;

void ReadColours(COLORREF* colours)
{
    for (size_t i = 0; i < std::size(kLookColours); ++i)
        colours[i] = GetSysColor(kLookColours[i]);
}

tPICTURES& Pictures()
{
    static tPICTURES p;
    return p;
}

// A place on the sheet for a picture of the size, or false when the sheet is full.
bool Place(tPICTURES& p, int w, int h, tPICTURE* at)
{
    if (w > kSheetWidth || h > kSheetHeight)
        return false;
    // First shelf of exactly this height with room. Parts 30 wide fill a shelf up to 34 of them
    // (1020 of 1024); the next opens a new shelf.
    for (tSHELF& shelf : p.shelves)
        if (shelf.height == h && shelf.used + w <= kSheetWidth) {
            *at = tPICTURE{shelf.used, shelf.y};
            shelf.used += w;
            return true;
        }
    if (p.bottom + h > kSheetHeight)
        return false;
    p.shelves.push_back(tSHELF{p.bottom, h, w});
    *at = tPICTURE{0, p.bottom};
    p.bottom += h;
    return true;
}

// Borrowed from the caller and null when no record is open. While set, HeaderPicture_Draw names
// parts and draws nothing.
tHEADERRECORD* g_Record = nullptr;

// Whole headers: sheets of their own, each with its DC keeping it selected, packed in shelves as
// the parts' sheet is. A header keeps its place while its size stays.
constexpr int kWholeSheetSize = 2048, kMostWholeSheets = 3;

// At 32 bits a pixel one 2048 by 2048 sheet takes 16 MB, so all three come to 48 MB.
struct tWHOLESHEET {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    std::vector<tSHELF> shelves;
    int bottom = 0;
};

struct tWHOLE {
    std::string key;
    int sheet = 0, x = 0, y = 0, w = 0, h = 0;
};

struct tWHOLES {
    tWHOLESHEET sheets[kMostWholeSheets];
    int used = 0;   // sheets made
    std::unordered_map<uint32_t, tWHOLE> headers;
};

tWHOLES& Wholes()
{
    static tWHOLES w;
    return w;
}

// Only the places are given back; the DCs and bitmaps stay, and later headers are drawn over the
// old pixels.
void ForgetWholes(tWHOLES& all)
{
    all.headers.clear();
    for (int i = 0; i < all.used; ++i) {
        all.sheets[i].shelves.clear();
        all.sheets[i].bottom = 0;
    }
}

bool PlaceOnSheet(tWHOLESHEET& sheet, int w, int h, int* x, int* y)
{
    for (tSHELF& shelf : sheet.shelves)
        if (shelf.height == h && shelf.used + w <= kWholeSheetSize) {
            *x = shelf.used;
            *y = shelf.y;
            shelf.used += w;
            return true;
        }
    if (sheet.bottom + h > kWholeSheetSize)
        return false;
    sheet.shelves.push_back(tSHELF{sheet.bottom, h, w});
    *x = 0;
    *y = sheet.bottom;
    sheet.bottom += h;
    return true;
}

// A place for a whole header on the sheets made, on a new one, or (every header dropped) anew.
bool PlaceWhole(tWHOLES& all, HDC like, int w, int h, tWHOLE* at)
{
    if (w > kWholeSheetSize || h > kWholeSheetSize)
        return false;
    // The first pass tries the sheets made and then makes another while fewer than three exist.
    // With three full, everything is forgotten and the second pass starts on empty sheets.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < all.used; ++i)
            if (PlaceOnSheet(all.sheets[i], w, h, &at->x, &at->y)) {
                at->sheet = i;
                return true;
            }
        if (all.used < kMostWholeSheets) {
            tWHOLESHEET& s = all.sheets[all.used];
            s.dc = CreateCompatibleDC(like);
            s.bitmap = s.dc ? CreateCompatibleBitmap(like, kWholeSheetSize, kWholeSheetSize) : nullptr;
            // The slot is reset and used is not raised, so a later call can try to make the sheet
            // again.
            if (!s.bitmap) {
                if (s.dc)
                    DeleteDC(s.dc);
                s = tWHOLESHEET{};
                return false;
            }
            s.old = SelectObject(s.dc, s.bitmap);
            ++all.used;
            if (PlaceOnSheet(s, w, h, &at->x, &at->y)) {
                at->sheet = all.used - 1;
                return true;
            }
            return false;
        }
        // Every sheet full: the headers are drawn again as they are needed.
        ForgetWholes(all);
    }
    return false;
}

} // namespace

// Key and parts are not cleared here, so naming goes on from whatever the record already holds.
void HeaderPicture_BeginRecord(tHEADERRECORD* record)
{
    g_Record = record;
}

void HeaderPicture_EndRecord()
{
    g_Record = nullptr;
}

// The look is changed only while recording. On false it is untouched, and HeaderPicture_Draw then
// adds the DC's state itself.
bool HeaderPicture_Name(HDC dc, const RECT& rect, CHeaderLook& look)
{
    if (!g_Record)
        return false;
    // Its place from the header's origin, then its look in the DC's state.
    look.Add(GetCurrentObject(dc, OBJ_FONT)).Add(GetTextColor(dc)).Add(GetBkColor(dc)).Add(GetBkMode(dc));
    // Relative to the origin, so a header that only moved keeps its key. With the origin at (10,
    // 200), a part at left 14, top 205, 30 by 18, gives 4, 5, 30, 18.
    const int32_t place[4] = {rect.left - g_Record->origin.x, rect.top - g_Record->origin.y, rect.right - rect.left,
                              rect.bottom - rect.top};
    // Looks vary in length; the byte count before each keeps neighbouring parts from reading as
    // one another.
    const uint32_t bytes = static_cast<uint32_t>(look.Key().size());
    g_Record->key.append(reinterpret_cast<const char*>(place), sizeof(place));
    g_Record->key.append(reinterpret_cast<const char*>(&bytes), sizeof(bytes));
    g_Record->key.append(look.Key());
    // The count goes on past 32 while rects stops there, so a reader of rects must cap its index
    // at kMostParts.
    if (g_Record->parts < tHEADERRECORD::kMostParts)
        g_Record->rects[g_Record->parts] = rect;
    ++g_Record->parts;
    return true;
}

int32_t HeaderPicture_GetWholeCount()
{
    return static_cast<int32_t>(Wholes().headers.size());
}

void HeaderPicture_DrawWhole(HDC dc, uint32_t id, const RECT& rect, const std::string& key, PFNHEADERPICTUREDRAW draw,
                             const void* context)
{
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    if (!dc || w <= 0 || h <= 0)
        return;
    tWHOLES& all = Wholes();
    auto it = all.headers.find(id);
    // The full key is compared, not a hash, so differing headers are never taken for each other.
    if (it != all.headers.end() && it->second.key == key && it->second.w == w && it->second.h == h) {
        const tWHOLE& at = it->second;
        BitBlt(dc, rect.left, rect.top, w, h, all.sheets[at.sheet].dc, at.x, at.y, SRCCOPY);
        return;
    }
    tWHOLE at;
    // The same size is drawn over in its own place. Another size needs a new place, and the old
    // one stays taken until all are forgotten.
    if (it != all.headers.end() && it->second.w == w && it->second.h == h) {
        at = it->second;
    } else if (!PlaceWhole(all, dc, w, h, &at)) {
        // Whatever the callback changes in the target's state is undone.
        const int saved = SaveDC(dc);
        draw(dc, rect, context);
        RestoreDC(dc, saved);
        return;
    }
    at.w = w;
    at.h = h;
    at.key = key;
    HDC sheet = all.sheets[at.sheet].dc;
    // The sheet's DC has its own state, so the target's font, colours and mode are carried over
    // before drawing.
    HGDIOBJ oldFont = SelectObject(sheet, GetCurrentObject(dc, OBJ_FONT));
    SetTextColor(sheet, GetTextColor(dc));
    SetBkColor(sheet, GetBkColor(dc));
    SetBkMode(sheet, GetBkMode(dc));
    // Clip regions are in device units, so the viewport origin does not shift this one.
    // SelectClipRgn keeps a copy, which is why the region can be deleted at once.
    HRGN clip = CreateRectRgn(at.x, at.y, at.x + w, at.y + h);
    SelectClipRgn(sheet, clip);
    DeleteObject(clip);
    POINT origin;
    // Lets the callback draw in the target's coordinates. With at.x 300 and rect.left 14 the
    // origin is 286, so x 14 lands on 300.
    SetViewportOrgEx(sheet, at.x - rect.left, at.y - rect.top, &origin);
    draw(sheet, rect, context);
    SetViewportOrgEx(sheet, origin.x, origin.y, nullptr);
    SelectClipRgn(sheet, nullptr);
    SelectObject(sheet, oldFont);
    // Stored by id and not through the iterator found above, since PlaceWhole may have cleared the
    // map.
    all.headers[id] = at;
    BitBlt(dc, rect.left, rect.top, w, h, sheet, at.x, at.y, SRCCOPY);
}

// The length goes first, so "12" then "3" differs from "1" then "23". Null is named like an empty
// text.
CHeaderLook& CHeaderLook::Text(const wchar_t* text)
{
    const size_t n = text ? wcslen(text) : 0;
    Add(static_cast<uint32_t>(n));
    return Add(text, n * sizeof(wchar_t));
}

CHeaderLook& CHeaderLook::SystemColours()
{
    if (g_Pass.depth > 0)
        return Add(g_Pass.colours, sizeof(g_Pass.colours));
    COLORREF colours[std::size(kLookColours)];
    ReadColours(colours);
    return Add(colours, sizeof(colours));
}

CHeaderPaintPass::CHeaderPaintPass()
{
    // Only the outermost pass reads the colours; nested ones share them.
    if (g_Pass.depth == 0)
        ReadColours(g_Pass.colours);
    ++g_Pass.depth;
}

CHeaderPaintPass::~CHeaderPaintPass()
{
    --g_Pass.depth;
}

namespace {

// The parts alone: a whole header being drawn keeps its place.
void ForgetParts()
{
    // Keys hold font handles by value, and the system can give a freed handle to a new font.
    // Dropping pictures and extents together leaves no entry under an old handle.
    tPICTURES& p = Pictures();
    p.pictures.clear();
    p.shelves.clear();
    p.bottom = 0;
    p.bytes = 0;
    p.extents.clear();
}

} // namespace

void HeaderPicture_Forget()
{
    ForgetParts();
    ForgetWholes(Wholes());
}

void HeaderPicture_GetCounts(int32_t* pictures, int64_t* bytes)
{
    if (pictures)
        *pictures = static_cast<int32_t>(Pictures().pictures.size());
    if (bytes)
        *bytes = Pictures().bytes;
}

void HeaderPicture_Draw(HDC dc, const RECT& rect, CHeaderLook& look, PFNHEADERPICTUREDRAW draw, const void* context)
{
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    if (!dc || w <= 0 || h <= 0)
        return;
    // Must come before any drawing or sheet work: while recording, the part is only named.
    if (HeaderPicture_Name(dc, rect, look))
        return;
    tPICTURES& p = Pictures();
    if (!p.dc) {
        p.dc = CreateCompatibleDC(dc);
        p.sheet = p.dc ? CreateCompatibleBitmap(dc, kSheetWidth, kSheetHeight) : nullptr;
        if (p.sheet)
            p.oldBitmap = SelectObject(p.dc, p.sheet);
    }
    if (!p.sheet) {
        draw(dc, rect, context);
        return;
    }
    HFONT font = static_cast<HFONT>(GetCurrentObject(dc, OBJ_FONT));
    const COLORREF text = GetTextColor(dc), back = GetBkColor(dc);
    const int mode = GetBkMode(dc);
    // Completes the key with all the target passes on to the drawing. The look is altered, so it
    // serves one call.
    look.Add(font).Add(text).Add(back).Add(mode).Add(w).Add(h);
    auto it = p.pictures.find(look.Key());
    if (it == p.pictures.end()) {
        tPICTURE at;
        if (!Place(p, w, h, &at)) {
            // Every part is dropped at once; those still in use come back as they are asked for.
            ForgetParts();
            if (!Place(p, w, h, &at)) {
                draw(dc, rect, context);
                return;
            }
        }
        HGDIOBJ oldFont = SelectObject(p.dc, font);
        SetTextColor(p.dc, text);
        SetBkColor(p.dc, back);
        SetBkMode(p.dc, mode);
        // Drawn in the part's own coordinates, and kept inside its place.
        HRGN clip = CreateRectRgn(at.x, at.y, at.x + w, at.y + h);
        SelectClipRgn(p.dc, clip);
        DeleteObject(clip);
        POINT origin;
        SetViewportOrgEx(p.dc, at.x - rect.left, at.y - rect.top, &origin);
        draw(p.dc, rect, context);
        SetViewportOrgEx(p.dc, origin.x, origin.y, nullptr);
        SelectClipRgn(p.dc, nullptr);
        SelectObject(p.dc, oldFont);
        // Four bytes a pixel for the pictures held, not the sheet's full size: a 30 by 18 part
        // adds 2160.
        p.bytes += static_cast<int64_t>(w) * h * 4;
        it = p.pictures.emplace(std::string(look.Key()), at).first;
    }
    BitBlt(dc, rect.left, rect.top, w, h, p.dc, it->second.x, it->second.y, SRCCOPY);
}

SIZE HeaderText_Extent(HDC dc, const wchar_t* text, int count)
{
    SIZE size{};
    if (!dc || !text || count <= 0)
        return size;
    tPICTURES& p = Pictures();
    const CTextKey key(dc, text, count);
    if (auto it = p.extents.find(key.View()); it != p.extents.end())
        return it->second;
    GetTextExtentPoint32W(dc, text, count, &size);
    if (p.extents.size() >= kMostExtents)
        p.extents.clear();
    p.extents.emplace(std::wstring(key.View()), size);
    return size;
}

bool HeaderText_Place(HDC dc, const RECT& rect, const wchar_t* text, UINT align, tHEADERTEXTPLACE* place)
{
    if (!dc || !text || !*text || !place || rect.right <= rect.left || rect.bottom <= rect.top)
        return false;
    const int width = rect.right - rect.left;
    const int n = static_cast<int>(wcslen(text));
    SIZE size = HeaderText_Extent(dc, text, n);
    place->shown = text;
    place->count = n;
    if (size.cx > width) {
        // As many characters as fit before the ellipsis, remembered with the text and the width.
        const SIZE dots = HeaderText_Extent(dc, L"...", 3);
        tPICTURES& p = Pictures();
        // In this entry cx is a count of characters, not a width.
        const CTextKey key(dc, text, n, static_cast<wchar_t>(0xFFFF), static_cast<wchar_t>(width & 0xFFFF));
        int keep = 0;
        if (auto it = p.extents.find(key.View()); it != p.extents.end()) {
            keep = it->second.cx;
        } else {
            SIZE all{};
            // With width 60 and dots 9, the characters get 51. If the dots alone fill the width,
            // keep stays 0 and only the ellipsis is shown.
            if (width > dots.cx)
                GetTextExtentExPointW(dc, text, n, width - dots.cx, &keep, nullptr, &all);
            if (p.extents.size() >= kMostExtents)
                p.extents.clear();
            p.extents.emplace(std::wstring(key.View()), SIZE{keep, 0});
        }
        place->cut.assign(text, static_cast<size_t>(std::clamp(keep, 0, n)));
        place->cut += L"...";
        place->shown = place->cut.c_str();
        place->count = static_cast<int>(place->cut.size());
        // Measured again, as centring and the box need the cut text's width.
        size = HeaderText_Extent(dc, place->shown, place->count);
    }
    // Any align other than DT_CENTER is placed at the left.
    place->x = align == DT_CENTER ? rect.left + (width - size.cx) / 2 : rect.left;
    // Centred as the system centres one line.
    place->y = rect.top + (rect.bottom - rect.top) / 2 - size.cy / 2;
    const RECT cells = {place->x, place->y, place->x + size.cx, place->y + size.cy};
    // A text taller or wider than the rectangle has its box cut to what shows.
    if (!IntersectRect(&place->box, &cells, &rect))
        place->box = RECT{};
    return true;
}

void HeaderText_Draw(HDC dc, const RECT& rect, const wchar_t* text, UINT align)
{
    tHEADERTEXTPLACE at;
    if (HeaderText_Place(dc, rect, text, align, &at))
        ExtTextOutW(dc, at.x, at.y, ETO_CLIPPED, &rect, at.shown, static_cast<UINT>(at.count), nullptr);
}
