// The Search Media Bins dialog: which field, which condition, and the phrase or the range to find.
#include "mediapool/pool_search.h"

#include "resources/mediapool_res.h"
#include "timeline/window_hooks.h"

#include <string>

// Fills a search request from a modal dialog: a condition, a list of field ids, and either one
// phrase or a from/to pair. Picking a field rebuilds the conditions, and picking a condition swaps
// the edit boxes, so changes run from field to condition to edits. The combo boxes carry ids as
// item data, and choices are read back from there, not from the row number. The request's field
// list is emptied before the dialog opens; the rest is written only on OK. The table here gives
// the row order, with ids 25 and 26 ahead of 24.
const int32_t g_PoolSearchFieldOrder[POOLSEARCH_FIELDS] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 25, 26, 24, 27, 28,
};

namespace {

// The field's name, by field id.
constexpr UINT kFieldNames[POOLSEARCH_FIELDS] = {
    IDS_POOLSEARCH_NAME,    IDS_POOLSEARCH_COMMENT,  IDS_POOL_COL_USECOUNT,  IDS_POOL_COL_TYPE,
    IDS_POOL_COL_MEDIAFX,   IDS_POOL_COL_TCIN,       IDS_POOL_COL_TCOUT,     IDS_POOL_COL_LENGTH,
    IDS_POOL_COL_TAPENAME,  IDS_POOL_COL_SIZE,       IDS_POOL_COL_MODIFIED,  IDS_POOL_COL_PATH,
    IDS_POOL_COL_TOTALRATE, IDS_POOL_COL_AUDIORATE,  IDS_POOL_COL_VIDEORATE, IDS_POOL_COL_SAMPLERATE,
    IDS_POOL_COL_BITDEPTH,  IDS_POOL_COL_CHANNELS,   IDS_POOL_COL_FRAMERATE, IDS_POOL_COL_FIELDORDER,
    IDS_POOL_COL_ALPHA,     IDS_POOL_COL_ASPECT,     IDS_POOL_COL_FRAMESIZE, IDS_POOL_COL_COLORDEPTH,
    IDS_POOL_COL_VIDEOFMT,  IDS_POOL_COL_AUDIOFMT,   IDS_POOL_COL_DATESTAMP, IDS_POOL_COL_RATING,
    IDS_POOL_COL_CAPCOMMENT,
};

// Item data of the all-fields row. Field ids start at 0, so -1 cannot collide with one.
constexpr int32_t kAllFields = -1;

std::wstring Str(UINT id)
{
    wchar_t text[256] = L"";
    WindowHook_LoadString(id, text, 256);
    return text;
}

void AddChoice(HWND combo, UINT text, int32_t data)
{
    // The data goes to the index the combo returns, which is right even if the combo sorts its
    // rows. A negative index means the row was not added.
    const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Str(text).c_str()));
    if (at >= 0)
        SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(data));
}

int32_t Selected(HWND dlg, int id, int32_t none)
{
    HWND combo = GetDlgItem(dlg, id);
    const LRESULT at = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    // The cast back to 32 bits lets kAllFields (-1) survive the trip through the item data.
    return at < 0 ? none : static_cast<int32_t>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(at), 0));
}

// In Between asks for a range, every other condition for one phrase.
void ShowEdits(HWND dlg)
{
    const bool range = Selected(dlg, IDC_POOL_SEARCH_CONDITION, POOLSEARCH_CONTAINS) == POOLSEARCH_BETWEEN;
    ShowWindow(GetDlgItem(dlg, IDC_POOL_SEARCH_VALUE), range ? SW_HIDE : SW_SHOW);
    for (int id : {IDC_POOL_SEARCH_FROM, IDC_POOL_SEARCH_TOLABEL, IDC_POOL_SEARCH_TO})
        ShowWindow(GetDlgItem(dlg, id), range ? SW_SHOW : SW_HIDE);
    // A box that was just hidden may still hold the focus and would go on taking the keys, so the
    // focus moves to the first box now in use. A visible direct child of the dialog keeps it.
    HWND focus = GetFocus();
    if (!focus || !IsWindowVisible(focus) || GetParent(focus) != dlg)
        SetFocus(GetDlgItem(dlg, range ? IDC_POOL_SEARCH_FROM : IDC_POOL_SEARCH_VALUE));
}

void FillConditions(HWND dlg)
{
    HWND combo = GetDlgItem(dlg, IDC_POOL_SEARCH_CONDITION);
    const int32_t field = Selected(dlg, IDC_POOL_SEARCH_FIELD, kAllFields);
    const bool numeric = PoolSearch_IsNumericField(field);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    if (numeric) {
        AddChoice(combo, IDS_POOLSEARCH_LESS, POOLSEARCH_LESS);
        AddChoice(combo, IDS_POOLSEARCH_GREATER, POOLSEARCH_GREATER);
        AddChoice(combo, IDS_POOLSEARCH_EQUAL, POOLSEARCH_EQUAL);
        AddChoice(combo, IDS_POOLSEARCH_BETWEEN, POOLSEARCH_BETWEEN);
    } else {
        AddChoice(combo, IDS_POOLSEARCH_CONTAINS, POOLSEARCH_CONTAINS);
        AddChoice(combo, IDS_POOLSEARCH_NOTCONTAIN, POOLSEARCH_NOTCONTAINS);
    }
    // CB_SETCURSEL sends no CBN_SELCHANGE, so ShowEdits has to be called by hand below.
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    SetDlgItemTextW(dlg, IDC_POOL_SEARCH_HINT, Str(numeric ? IDS_POOLSEARCH_VALUEHINT : IDS_POOLSEARCH_PHRASE).c_str());
    ShowEdits(dlg);
}

void Fill(HWND dlg, tPOOLSEARCH* s)
{
    s->condition = Selected(dlg, IDC_POOL_SEARCH_CONDITION, POOLSEARCH_CONTAINS);
    const int32_t field = Selected(dlg, IDC_POOL_SEARCH_FIELD, kAllFields);
    s->fields.clear();
    if (field == kAllFields)
        s->fields.assign(g_PoolSearchFieldOrder, g_PoolSearchFieldOrder + POOLSEARCH_FIELDS);
    else
        s->fields.push_back(field);
    // All three texts are cleared first, so the ones the condition does not use are empty and not
    // left from an earlier search.
    s->value[0] = s->from[0] = s->to[0] = 0;
    if (s->condition == POOLSEARCH_BETWEEN) {
        GetDlgItemTextW(dlg, IDC_POOL_SEARCH_FROM, s->from, 260);
        GetDlgItemTextW(dlg, IDC_POOL_SEARCH_TO, s->to, 260);
    } else {
        GetDlgItemTextW(dlg, IDC_POOL_SEARCH_VALUE, s->value, 260);
    }
}

INT_PTR CALLBACK SearchProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp)
{
    auto* s = reinterpret_cast<tPOOLSEARCH*>(GetWindowLongPtrW(dlg, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG: {
        // The request's address is kept with the window. Messages that come before this one find a
        // null pointer, hence the test of s on OK.
        SetWindowLongPtrW(dlg, DWLP_USER, lp);
        HWND field = GetDlgItem(dlg, IDC_POOL_SEARCH_FIELD);
        AddChoice(field, IDS_POOLSEARCH_ALL, kAllFields);
        // Names are looked up by id, not by row: the row after id 23 holds id 25 and so takes
        // kFieldNames[25].
        for (int32_t id : g_PoolSearchFieldOrder)
            AddChoice(field, kFieldNames[id], id);
        SendMessageW(field, CB_SETCURSEL, 0, 0);
        FillConditions(dlg);
        // FillConditions can move the focus to an edit box, so the field list takes it last.
        SetFocus(field);
        return FALSE;   // the focus is set
    }
    case WM_COMMAND:
        if (HIWORD(wp) == CBN_SELCHANGE && LOWORD(wp) == IDC_POOL_SEARCH_FIELD) {
            FillConditions(dlg);
            return TRUE;
        }
        if (HIWORD(wp) == CBN_SELCHANGE && LOWORD(wp) == IDC_POOL_SEARCH_CONDITION) {
            ShowEdits(dlg);
            return TRUE;
        }
        if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) {
            if (LOWORD(wp) == IDOK && s)
                Fill(dlg, s);
            EndDialog(dlg, LOWORD(wp));
            return TRUE;
        }
        break;
    }
    return FALSE;
}

} // namespace

// True only when OK closed the dialog. On cancel, or if the dialog cannot be made, the field list
// is left empty and the other members are untouched.
bool MediaBins_SearchDialog(HWND owner, tPOOLSEARCH* request)
{
    if (!request)
        return false;
    request->fields.clear();
    return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_POOL_SEARCH), owner, SearchProc,
                           reinterpret_cast<LPARAM>(request)) == IDOK;
}
