// The menu manager: popup items become owner-drawn while their menu is open, and are drawn with their
// command's image in an image column (new look) or beside the text on the menu face (classic look).
#include "nkmenu.h"

#include "nkkey.h"

#include <algorithm>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// One converted item: what it was, and what it shows.
struct tMENUITEMREC {
    HMENU        menu;
    UINT         type;       // its own type, restored at free
    ULONG_PTR    data;       // its own item data, restored at free
    int          image;
    std::wstring text;       // the text at conversion, used when the menu gives none
};

constexpr int kPadX = 4;            // left of the image, and between its cell and the text
constexpr int kCellPad = 3;         // around the image inside its cell
constexpr int kArrowRoom = 18;      // right of the key text: the submenu arrow
constexpr int kKeyGap = 24;         // between the text and the key text
constexpr int kSeparatorHeight = 7;
// What stands between an item's text and its key text: a tab, or the right-aligning U+0008.
constexpr wchar_t kKeySeparators[] = L"\t\x0008";

COLORREF Blend(COLORREF a, COLORREF b, int percentA)
{
    auto mix = [&](int x, int y) { return (x * percentA + y * (100 - percentA)) / 100; };
    return RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)), mix(GetBValue(a), GetBValue(b)));
}

} // namespace

struct tNKMENUMAN {
    tNKMENUMANOPS  ops;
    void*          owner;
    int            ready;
    tNKMENUMANINFO info;
    tNKMENUIMAGES  images;
    HFONT          font;
    HFONT          boldFont;
    std::unordered_set<tMENUITEMREC*> items;

    COLORREF Color(int which) const;
    int  CellWidth() const { return std::max<int>(images.width, 16) + 2 * kCellPad; }
    int  CellHeight() const { return std::max<int>(images.height, 16) + 2 * kCellPad; }
    void MakeFonts();
    void ReleaseFonts();
    void Restore(tMENUITEMREC* rec, int position);
    void RestoreAll();
    void Prune();
    tMENUITEMREC* Record(ULONG_PTR data) const;
    int  PositionOf(const tMENUITEMREC* rec) const;
    std::wstring TextOf(const tMENUITEMREC* rec, int position) const;
    void KeyText(UINT command, std::wstring& text) const;
};

COLORREF tNKMENUMAN::Color(int which) const
{
    const uint32_t word = info.colors[which];
    if (word != NKMENU_COLOR_DEFAULT) {
        if (word & NKMENU_COLOR_SYSTEM)
            return GetSysColor(static_cast<int>(word & 0xFFFFFF));
        return word & 0xFFFFFF;
    }
    const bool fresh = info.newMenus != 0;
    const COLORREF face = GetSysColor(COLOR_MENU);
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    switch (which) {
    case NKMENU_CLR_BACKGROUND:     return face;
    case NKMENU_CLR_TEXT:           return GetSysColor(COLOR_MENUTEXT);
    case NKMENU_CLR_GUTTER:         return Blend(GetSysColor(COLOR_3DFACE), GetSysColor(COLOR_3DSHADOW), 80);
    case NKMENU_CLR_GUTTEREDGE:     return Blend(GetSysColor(COLOR_3DFACE), GetSysColor(COLOR_3DSHADOW), 40);
    case NKMENU_CLR_SELECTION:      return fresh ? Blend(highlight, GetSysColor(COLOR_WINDOW), 30) : highlight;
    case NKMENU_CLR_SELECTIONFRAME: return highlight;
    case NKMENU_CLR_SELECTEDTEXT:   return fresh ? GetSysColor(COLOR_MENUTEXT) : GetSysColor(COLOR_HIGHLIGHTTEXT);
    case NKMENU_CLR_DISABLEDTEXT:   return GetSysColor(COLOR_GRAYTEXT);
    case NKMENU_CLR_SEPARATOR:      return GetSysColor(COLOR_3DSHADOW);
    case NKMENU_CLR_CHECK:          return Blend(highlight, GetSysColor(COLOR_WINDOW), 15);
    case NKMENU_CLR_CHECKFRAME:     return highlight;
    case NKMENU_CLR_CHECKMARK:      return GetSysColor(COLOR_MENUTEXT);
    default:                        return face;
    }
}

void tNKMENUMAN::MakeFonts()
{
    if (font)
        return;
    NONCLIENTMETRICSW ncm = {};
    ncm.cbSize = sizeof(ncm);
    LOGFONTW lf = {};
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(ncm), &ncm, 0))
        lf = ncm.lfMenuFont;
    else
        GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf);
    font = CreateFontIndirectW(&lf);
    lf.lfWeight = FW_BOLD;
    boldFont = CreateFontIndirectW(&lf);
}

void tNKMENUMAN::ReleaseFonts()
{
    if (font)
        DeleteObject(font);
    if (boldFont)
        DeleteObject(boldFont);
    font = boldFont = nullptr;
}

tMENUITEMREC* tNKMENUMAN::Record(ULONG_PTR data) const
{
    auto* rec = reinterpret_cast<tMENUITEMREC*>(data);
    if (!rec || items.find(rec) == items.end())
        return nullptr;
    return rec;
}

int tNKMENUMAN::PositionOf(const tMENUITEMREC* rec) const
{
    const int count = GetMenuItemCount(rec->menu);
    for (int i = 0; i < count; ++i) {
        MENUITEMINFOW mii = {sizeof(mii), MIIM_DATA};
        if (GetMenuItemInfoW(rec->menu, i, TRUE, &mii) && mii.dwItemData == reinterpret_cast<ULONG_PTR>(rec))
            return i;
    }
    return -1;
}

// The item's text as the menu holds it now (its owner may have renamed it while it was open).
std::wstring tNKMENUMAN::TextOf(const tMENUITEMREC* rec, int position) const
{
    if (position < 0)
        return rec->text;
    MENUITEMINFOW mii = {sizeof(mii), MIIM_STRING};
    mii.dwTypeData = nullptr;
    if (!GetMenuItemInfoW(rec->menu, position, TRUE, &mii) || mii.cch == 0)
        return rec->text;
    std::wstring text(mii.cch + 1, L'\0');
    mii.dwTypeData = text.data();
    mii.cch = static_cast<UINT>(text.size());
    if (!GetMenuItemInfoW(rec->menu, position, TRUE, &mii))
        return rec->text;
    text.resize(wcslen(text.c_str()));
    return text;
}

// An accelerator the owner knows, as key text after a tab, for an item whose text names none.
void tNKMENUMAN::KeyText(UINT command, std::wstring& text) const
{
    if (text.find_first_of(kKeySeparators) != std::wstring::npos || !ops.getAcceleratorInfo || command == 0)
        return;
    ACCEL accel = {};
    if (!ops.getAcceleratorInfo(owner, command, &accel) || !(accel.fVirt & FVIRTKEY))
        return;
    uint32_t modifiers = 0;
    if (accel.fVirt & FCONTROL)
        modifiers |= NKKEY_CTRL;
    if (accel.fVirt & FSHIFT)
        modifiers |= NKKEY_SHIFT;
    if (accel.fVirt & FALT)
        modifiers |= NKKEY_ALT;
    // The layout's names, as the system's own menus show their keys.
    wchar_t keys[96];
    if (NkKey_GetText(accel.key, 0, modifiers, NKKEYTEXT_SYSTEM, keys, 96) <= 0)
        return;
    text += L'\t';
    text += keys;
}

void tNKMENUMAN::Restore(tMENUITEMREC* rec, int position)
{
    if (position >= 0 && IsMenu(rec->menu)) {
        MENUITEMINFOW mii = {sizeof(mii), MIIM_FTYPE | MIIM_DATA};
        GetMenuItemInfoW(rec->menu, position, TRUE, &mii);
        // Radio marks set while it was open stay.
        mii.fType = (mii.fType & ~MFT_OWNERDRAW) | (rec->type & MFT_OWNERDRAW);
        mii.dwItemData = rec->data;
        SetMenuItemInfoW(rec->menu, position, TRUE, &mii);
    }
    items.erase(rec);
    delete rec;
}

void tNKMENUMAN::RestoreAll()
{
    std::vector<tMENUITEMREC*> all(items.begin(), items.end());
    for (tMENUITEMREC* rec : all)
        Restore(rec, IsMenu(rec->menu) ? PositionOf(rec) : -1);
}

// Records of items deleted, and of menus destroyed, while they held images (a popup destroyed before
// its close came). Records live only while their popup is open, so there are few.
void tNKMENUMAN::Prune()
{
    for (auto it = items.begin(); it != items.end();) {
        if (!IsMenu((*it)->menu) || PositionOf(*it) < 0) {
            delete *it;
            it = items.erase(it);
        } else {
            ++it;
        }
    }
}

// ---- The C interface ----

tNKMENUMAN* NKCALL NkMenuMan_Create(const tNKMENUMANOPS* ops, void* owner)
{
    tNKMENUMAN* mm = new (std::nothrow) tNKMENUMAN();
    if (!mm)
        return nullptr;
    if (ops)
        mm->ops = *ops;
    mm->owner = owner;
    mm->info.newMenus = 1;
    for (uint32_t& c : mm->info.colors)
        c = NKMENU_COLOR_DEFAULT;
    return mm;
}

void NKCALL NkMenuMan_Destroy(tNKMENUMAN* mm)
{
    if (!mm)
        return;
    NkMenuMan_DeInit(mm);
    delete mm;
}

int32_t NKCALL NkMenuMan_Init(tNKMENUMAN* mm)
{
    if (!mm)
        return static_cast<int32_t>(0x80004003);   // E_POINTER
    mm->ready = 1;
    return 0;
}

void NKCALL NkMenuMan_DeInit(tNKMENUMAN* mm)
{
    if (!mm)
        return;
    mm->RestoreAll();
    mm->ReleaseFonts();
    mm->ready = 0;
}

void NKCALL NkMenuMan_SetInfo(tNKMENUMAN* mm, const tNKMENUMANINFO* info)
{
    if (mm && info)
        mm->info = *info;
}

void NKCALL NkMenuMan_GetInfo(const tNKMENUMAN* mm, tNKMENUMANINFO* info)
{
    if (mm && info)
        *info = mm->info;
}

void NKCALL NkMenuMan_SetImages(tNKMENUMAN* mm, const tNKMENUIMAGES* images)
{
    if (!mm)
        return;
    if (images)
        mm->images = *images;
    else
        mm->images = tNKMENUIMAGES{};
}

void NKCALL NkMenuMan_RefreshMenus(tNKMENUMAN* mm, HMENU menu)
{
    if (!mm || !IsMenu(menu))
        return;
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        MENUITEMINFOW mii = {sizeof(mii), MIIM_FTYPE | MIIM_DATA | MIIM_SUBMENU};
        if (!GetMenuItemInfoW(menu, i, TRUE, &mii))
            continue;
        // Setting the type again makes the menu measure its items anew.
        if (mm->Record(mii.dwItemData)) {
            mii.fMask = MIIM_FTYPE;
            SetMenuItemInfoW(menu, i, TRUE, &mii);
        }
        if (mii.hSubMenu)
            NkMenuMan_RefreshMenus(mm, mii.hSubMenu);
    }
}

int32_t NKCALL NkMenuMan_AddButtons(tNKMENUMAN* mm, HMENU menu, int recursive)
{
    if (!mm || !mm->ready || !IsMenu(menu))
        return 0;
    mm->Prune();
    if (mm->ops.initMenuState)
        mm->ops.initMenuState(mm->owner, nullptr, menu);
    int32_t converted = 0;
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        MENUITEMINFOW mii = {sizeof(mii), MIIM_FTYPE | MIIM_ID | MIIM_DATA | MIIM_SUBMENU | MIIM_BITMAP | MIIM_STRING};
        mii.dwTypeData = nullptr;
        if (!GetMenuItemInfoW(menu, i, TRUE, &mii))
            continue;
        if (recursive && mii.hSubMenu)
            converted += NkMenuMan_AddButtons(mm, mii.hSubMenu, recursive);
        // Someone else's owner-drawn item, one of ours, or an item that is a picture: left alone.
        if ((mii.fType & (MFT_OWNERDRAW | MFT_BITMAP)) || mii.hbmpItem)
            continue;
        // One of ours that its owner made a plain item again while it was open keeps its record.
        tMENUITEMREC* rec = mm->Record(mii.dwItemData);
        const bool reused = rec != nullptr;
        if (!rec) {
            rec = new (std::nothrow) tMENUITEMREC();
            if (!rec)
                break;
            rec->data = mii.dwItemData;
        }
        rec->menu = menu;
        rec->type = mii.fType;
        rec->image = -1;
        rec->text.clear();
        if (!(mii.fType & MFT_SEPARATOR)) {
            if (mii.cch) {
                std::wstring text(mii.cch + 1, L'\0');
                MENUITEMINFOW str = {sizeof(str), MIIM_STRING};
                str.dwTypeData = text.data();
                str.cch = static_cast<UINT>(text.size());
                if (GetMenuItemInfoW(menu, i, TRUE, &str))
                    rec->text.assign(text.c_str());
            }
            if (!mii.hSubMenu && mii.wID != 0 && mm->ops.getImageIndex)
                rec->image = mm->ops.getImageIndex(mm->owner, mii.wID);
        }
        mm->items.insert(rec);
        MENUITEMINFOW set = {sizeof(set), MIIM_FTYPE | MIIM_DATA};
        set.fType = mii.fType | MFT_OWNERDRAW;
        set.dwItemData = reinterpret_cast<ULONG_PTR>(rec);
        if (!SetMenuItemInfoW(menu, i, TRUE, &set)) {
            if (reused) {
                mii.fMask = MIIM_DATA;
                mii.dwItemData = rec->data;
                SetMenuItemInfoW(menu, i, TRUE, &mii);
            }
            mm->items.erase(rec);
            delete rec;
            continue;
        }
        ++converted;
    }
    return converted;
}

int32_t NKCALL NkMenuMan_FreeButtons(tNKMENUMAN* mm, HMENU menu, int recursive)
{
    if (!mm || !IsMenu(menu))
        return 0;
    int32_t restored = 0;
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        MENUITEMINFOW mii = {sizeof(mii), MIIM_DATA | MIIM_SUBMENU};
        if (!GetMenuItemInfoW(menu, i, TRUE, &mii))
            continue;
        if (tMENUITEMREC* rec = mm->Record(mii.dwItemData)) {
            mm->Restore(rec, i);
            ++restored;
        }
        if (recursive && mii.hSubMenu)
            restored += NkMenuMan_FreeButtons(mm, mii.hSubMenu, recursive);
    }
    return restored;
}

HFONT NKCALL NkMenuMan_GetFont(tNKMENUMAN* mm, int bold)
{
    if (!mm)
        return nullptr;
    mm->MakeFonts();
    return bold ? mm->boldFont : mm->font;
}

int NKCALL NkMenuMan_GetItemImage(const tNKMENUMAN* mm, HMENU menu, UINT position)
{
    if (!mm)
        return -1;
    MENUITEMINFOW mii = {sizeof(mii), MIIM_DATA};
    if (!GetMenuItemInfoW(menu, position, TRUE, &mii))
        return -1;
    const tMENUITEMREC* rec = mm->Record(mii.dwItemData);
    return rec ? rec->image : -1;
}

int NKCALL NkMenuMan_OnMeasureItem(tNKMENUMAN* mm, HWND, MEASUREITEMSTRUCT* mis)
{
    if (!mm || !mis || mis->CtlType != ODT_MENU)
        return 0;
    tMENUITEMREC* rec = mm->Record(mis->itemData);
    if (!rec)
        return 0;
    if (rec->type & MFT_SEPARATOR) {
        mis->itemWidth = 0;
        mis->itemHeight = kSeparatorHeight;
        return 1;
    }
    std::wstring text = mm->TextOf(rec, mm->PositionOf(rec));
    mm->KeyText(mis->itemID, text);
    const size_t tab = text.find_first_of(kKeySeparators);
    const std::wstring label = text.substr(0, tab);
    const std::wstring keys = tab == std::wstring::npos ? std::wstring() : text.substr(tab + 1);

    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, NkMenuMan_GetFont(mm, 1));   // the bold width, so a default item fits
    RECT r = {0, 0, 0, 0};
    DrawTextW(dc, label.c_str(), static_cast<int>(label.size()), &r, DT_SINGLELINE | DT_CALCRECT);
    RECT k = {0, 0, 0, 0};
    if (!keys.empty())
        DrawTextW(dc, keys.c_str(), static_cast<int>(keys.size()), &k, DT_SINGLELINE | DT_CALCRECT);
    TEXTMETRICW tm = {};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);

    int width = kPadX + mm->CellWidth() + kPadX + (r.right - r.left);
    if (!keys.empty())
        width += kKeyGap + (k.right - k.left);
    width += kArrowRoom;
    mis->itemWidth = static_cast<UINT>(width);
    mis->itemHeight = static_cast<UINT>(std::max<int>(mm->CellHeight() + 2, tm.tmHeight + 6));
    return 1;
}

namespace {

void FillSolid(HDC dc, const RECT& r, COLORREF c)
{
    SetBkColor(dc, c);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
}

void FrameSolid(HDC dc, const RECT& r, COLORREF c)
{
    FillSolid(dc, {r.left, r.top, r.right, r.top + 1}, c);
    FillSolid(dc, {r.left, r.bottom - 1, r.right, r.bottom}, c);
    FillSolid(dc, {r.left, r.top, r.left + 1, r.bottom}, c);
    FillSolid(dc, {r.right - 1, r.top, r.right, r.bottom}, c);
}

// A tick, or a bullet for a radio item, centred in the cell.
void DrawMark(HDC dc, const RECT& cell, bool radio, COLORREF c)
{
    const int cx = (cell.left + cell.right) / 2;
    const int cy = (cell.top + cell.bottom) / 2;
    if (radio) {
        HBRUSH brush = CreateSolidBrush(c);
        HPEN pen = CreatePen(PS_SOLID, 1, c);
        HGDIOBJ ob = SelectObject(dc, brush);
        HGDIOBJ op = SelectObject(dc, pen);
        Ellipse(dc, cx - 3, cy - 3, cx + 4, cy + 4);
        SelectObject(dc, ob);
        SelectObject(dc, op);
        DeleteObject(brush);
        DeleteObject(pen);
        return;
    }
    for (int w = 0; w < 2; ++w) {
        // Down-right three pixels, then up-right five, two pixels thick.
        for (int i = 0; i <= 2; ++i)
            FillSolid(dc, {cx - 4 + i, cy - 1 + i + w, cx - 3 + i, cy + i + w}, c);
        for (int i = 0; i <= 4; ++i)
            FillSolid(dc, {cx - 1 + i, cy + 1 - i + w, cx + i, cy + 2 - i + w}, c);
    }
}

} // namespace

int NKCALL NkMenuMan_OnDrawItem(tNKMENUMAN* mm, HWND, const DRAWITEMSTRUCT* dis)
{
    if (!mm || !dis || dis->CtlType != ODT_MENU)
        return 0;
    tMENUITEMREC* rec = mm->Record(dis->itemData);
    if (!rec)
        return 0;
    HDC dc = dis->hDC;
    const RECT item = dis->rcItem;
    const bool fresh = mm->info.newMenus != 0;
    const int cellW = mm->CellWidth();
    const RECT gutter = {item.left, item.top, item.left + kPadX + cellW + kPadX / 2, item.bottom};
    const int savedDc = SaveDC(dc);

    // The face, and in the new look the image column with its edge.
    FillSolid(dc, item, mm->Color(NKMENU_CLR_BACKGROUND));
    if (fresh) {
        FillSolid(dc, gutter, mm->Color(NKMENU_CLR_GUTTER));
        FillSolid(dc, {gutter.right, item.top, gutter.right + 1, item.bottom}, mm->Color(NKMENU_CLR_GUTTEREDGE));
    }
    if (rec->type & MFT_SEPARATOR) {
        const int y = (item.top + item.bottom) / 2;
        const int left = fresh ? gutter.right + 1 + kPadX : item.left + 1;
        FillSolid(dc, {left, y, item.right - 1, y + 1}, mm->Color(NKMENU_CLR_SEPARATOR));
        if (!fresh)
            FillSolid(dc, {left, y + 1, item.right - 1, y + 2}, GetSysColor(COLOR_3DHILIGHT));
        RestoreDC(dc, savedDc);
        return 1;
    }

    const bool grey = (dis->itemState & (ODS_GRAYED | ODS_DISABLED)) != 0;
    const bool selected = (dis->itemState & ODS_SELECTED) != 0;
    const bool checked = (dis->itemState & ODS_CHECKED) != 0;
    if (selected && !(grey && fresh)) {
        RECT sel = item;
        if (fresh) {
            InflateRect(&sel, -1, 0);
            FillSolid(dc, sel, mm->Color(NKMENU_CLR_SELECTION));
            FrameSolid(dc, sel, mm->Color(NKMENU_CLR_SELECTIONFRAME));
        } else {
            FillSolid(dc, sel, mm->Color(NKMENU_CLR_SELECTION));
        }
    }

    // The image cell: the checked state shows as a box behind the image, or as a mark without one.
    const int cellH = mm->CellHeight();
    RECT cell = {item.left + kPadX, item.top + (item.bottom - item.top - cellH) / 2, 0, 0};
    cell.right = cell.left + cellW;
    cell.bottom = cell.top + cellH;
    const int position = mm->PositionOf(rec);
    UINT type = rec->type;
    if (position >= 0) {
        MENUITEMINFOW mii = {sizeof(mii), MIIM_FTYPE};
        if (GetMenuItemInfoW(rec->menu, position, TRUE, &mii))
            type = mii.fType;
    }
    const bool hasImage = rec->image >= 0 && mm->images.normal && rec->image < ImageList_GetImageCount(mm->images.normal);
    if (checked) {
        FillSolid(dc, cell, mm->Color(NKMENU_CLR_CHECK));
        FrameSolid(dc, cell, mm->Color(NKMENU_CLR_CHECKFRAME));
    }
    if (hasImage) {
        HIMAGELIST list = mm->images.normal;
        if (grey && mm->images.disabled)
            list = mm->images.disabled;
        else if (selected && mm->images.hot)
            list = mm->images.hot;
        const int x = cell.left + (cellW - mm->images.width) / 2;
        const int y = cell.top + (cellH - mm->images.height) / 2;
        ImageList_Draw(list, rec->image, dc, x, y, ILD_TRANSPARENT);
    } else if (checked) {
        DrawMark(dc, cell, (type & MFT_RADIOCHECK) != 0,
                 grey ? mm->Color(NKMENU_CLR_DISABLEDTEXT) : mm->Color(NKMENU_CLR_CHECKMARK));
    }

    // The text and the key text.
    std::wstring text = mm->TextOf(rec, position);
    mm->KeyText(dis->itemID, text);
    const size_t tab = text.find_first_of(kKeySeparators);
    const std::wstring label = text.substr(0, tab);
    const std::wstring keys = tab == std::wstring::npos ? std::wstring() : text.substr(tab + 1);
    SelectObject(dc, NkMenuMan_GetFont(mm, (dis->itemState & ODS_DEFAULT) != 0));
    SetBkMode(dc, TRANSPARENT);
    COLORREF ink = mm->Color(NKMENU_CLR_TEXT);
    if (grey)
        ink = mm->Color(NKMENU_CLR_DISABLEDTEXT);
    else if (selected)
        ink = mm->Color(NKMENU_CLR_SELECTEDTEXT);
    SetTextColor(dc, ink);
    UINT flags = DT_SINGLELINE | DT_VCENTER;
    if (dis->itemState & ODS_NOACCEL)
        flags |= DT_HIDEPREFIX;
    RECT tr = {cell.right + kPadX + (fresh ? kPadX : 0), item.top, item.right - kArrowRoom, item.bottom};
    DrawTextW(dc, label.c_str(), static_cast<int>(label.size()), &tr, flags | DT_LEFT);
    if (!keys.empty())
        DrawTextW(dc, keys.c_str(), static_cast<int>(keys.size()), &tr, flags | DT_RIGHT);
    RestoreDC(dc, savedDc);
    return 1;
}

LRESULT NKCALL NkMenuMan_OnMenuChar(tNKMENUMAN* mm, WCHAR key, HMENU menu)
{
    if (!mm || !IsMenu(menu))
        return 0;
    const WCHAR want = static_cast<WCHAR>(reinterpret_cast<ULONG_PTR>(CharUpperW(reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(key)))));
    const int count = GetMenuItemCount(menu);
    int found = -1, matches = 0;
    for (int i = 0; i < count; ++i) {
        MENUITEMINFOW mii = {sizeof(mii), MIIM_DATA | MIIM_STATE};
        if (!GetMenuItemInfoW(menu, i, TRUE, &mii))
            continue;
        const tMENUITEMREC* rec = mm->Record(mii.dwItemData);
        if (!rec || (rec->type & MFT_SEPARATOR))
            continue;
        const std::wstring text = mm->TextOf(rec, i);
        for (size_t p = text.find(L'&'); p != std::wstring::npos && p + 1 < text.size(); p = text.find(L'&', p + 2)) {
            if (text[p + 1] == L'&')
                continue;
            const WCHAR c = static_cast<WCHAR>(reinterpret_cast<ULONG_PTR>(CharUpperW(reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(text[p + 1])))));
            if (c == want) {
                if (found < 0)
                    found = i;
                ++matches;
            }
            break;
        }
    }
    if (found < 0)
        return 0;
    // One item with the key runs it; several are stepped through.
    return MAKELRESULT(found, matches == 1 ? MNC_EXECUTE : MNC_SELECT);
}
