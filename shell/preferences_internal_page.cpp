// The Preferences sheet's Internal page: every preference by name, its value edited in place.
#include "shell/preferences_internal.h"

#include "resources/prefs_res.h"

namespace {

const tNKHELPID kInternalHelp[] = {{1082, 30650}, {0, 0}};
// ---- Internal ----

void InternalFill(HWND page, tPREFSHEETCTX* ctx)
{
    HWND list = GetDlgItem(page, IDC_PREF_LIST);
    // The selection is remembered by its descriptor, since a new filter can move it to another
    // row. It has to be read before ctx->filtered is cleared, as the index means nothing
    // afterwards.
    const int keep = ListView_GetNextItem(list, -1, LVNI_SELECTED);
    const tPREFDESC* kept = keep >= 0 && keep < static_cast<int>(ctx->filtered.size()) ? ctx->filtered[keep] : nullptr;
    wchar_t filter[128] = L"";
    GetDlgItemTextW(page, IDC_PREF_FILTER, filter, 128);
    // The filter and a copy of each description are both put in lower case, so the match ignores
    // case and the table's own text is not touched.
    CharLowerW(filter);
    ctx->filtered.clear();
    bool lastWasRow = false;
    for (const tPREFDESC* row : ctx->internalRows) {
        const bool separator = row->description[0] == 0;
        if (separator) {
            // A separator is kept only after a shown row, so none leads the list and no two stand
            // together. With A, separator, B, separator, C and a filter that drops B, the second
            // separator finds lastWasRow false and the list is A, separator, C.
            if (lastWasRow)
                ctx->filtered.push_back(row);
            lastWasRow = false;
            continue;
        }
        std::wstring d = row->description;
        CharLowerW(d.data());
        if (filter[0] && d.find(filter) == std::wstring::npos)
            continue;
        ctx->filtered.push_back(row);
        lastWasRow = true;
    }
    // If nothing after the last separator passed the filter, the separator would end the list, so
    // it is taken off.
    if (!ctx->filtered.empty() && ctx->filtered.back()->description[0] == 0)
        ctx->filtered.pop_back();
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    ListView_DeleteAllItems(list);
    // Falls back to the first row when the kept one was filtered out or there was none. That row
    // is never a separator.
    int select = 0;
    for (size_t i = 0; i < ctx->filtered.size(); ++i) {
        const tPREFDESC* row = ctx->filtered[i];
        LVITEMW item = {};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(i);
        item.pszText = const_cast<wchar_t*>(row->description);
        ListView_InsertItem(list, &item);
        wchar_t value[64] = L"";
        if (row->description[0])
            Prefs_GetFieldText(ctx->work, row, value, 64);
        ListView_SetItemText(list, static_cast<int>(i), 1, value);
        if (row == kept)
            select = static_cast<int>(i);
    }
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    if (!ctx->filtered.empty())
        ListView_SetItemState(list, select, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

// Null when nothing is selected and when the row is a separator, which has no value to edit. List
// rows and ctx->filtered share their order, so the row number serves as the index.
const tPREFDESC* InternalSelected(HWND page, tPREFSHEETCTX* ctx)
{
    const int at = ListView_GetNextItem(GetDlgItem(page, IDC_PREF_LIST), -1, LVNI_SELECTED);
    if (at < 0 || at >= static_cast<int>(ctx->filtered.size()) || !ctx->filtered[at]->description[0])
        return nullptr;
    return ctx->filtered[at];
}

void InternalShowValue(HWND page, tPREFSHEETCTX* ctx)
{
    wchar_t value[1100] = L"";
    const tPREFDESC* row = InternalSelected(page, ctx);
    if (row)
        Prefs_GetFieldText(ctx->work, row, value, 1100);
    // WM_COMMAND is ignored while this flag is up, so notifications from filling the edit start no
    // commit or refill. It ends at false whatever it was before, which is why WM_INITDIALOG lowers
    // it itself before calling here.
    ctx->initialising = true;
    SetDlgItemTextW(page, IDC_PREF_VALUE, value);
    EnableWindow(GetDlgItem(page, IDC_PREF_VALUE), row != nullptr);
    ctx->initialising = false;
}

// Ends an edit of the value: a text the row takes is stored and normalised, any other is refused
// and the stored value shown again.
void InternalCommit(HWND page, tPREFSHEETCTX* ctx)
{
    // The text is stored in whichever row is selected now, so a commit has to happen before the
    // selection moves to another row.
    const tPREFDESC* row = InternalSelected(page, ctx);
    if (!row)
        return;
    wchar_t text[1100] = L"";
    GetDlgItemTextW(page, IDC_PREF_VALUE, text, 1100);
    wchar_t now[1100] = L"";
    Prefs_GetFieldText(ctx->work, row, now, 1100);
    // Comparing with the stored text first means that merely leaving the edit neither sets the
    // field nor marks the page changed.
    if (wcscmp(text, now) != 0 && Prefs_SetFieldText(ctx->work, row, text)) {
        NormalizePreferences(ctx->work);
        PrefPage_MarkChanged(page, ctx, 0);
    }
    const int at = ListView_GetNextItem(GetDlgItem(page, IDC_PREF_LIST), -1, LVNI_SELECTED);
    // Read again because normalising may have altered the value just stored. After a refusal this
    // gives the old value, so the list and the edit both return to it.
    Prefs_GetFieldText(ctx->work, row, now, 1100);
    ListView_SetItemText(GetDlgItem(page, IDC_PREF_LIST), at, 1, now);
    InternalShowValue(page, ctx);
}

// The edit's own procedure, saved when the page replaces it. Messages not handled in ValueEditProc
// go on to it, and WM_DESTROY puts it back.
WNDPROC s_ValueEditProc = nullptr;

LRESULT CALLBACK ValueEditProc(HWND edit, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Claims the key for the edit when the dialog asks about Enter; otherwise Enter would press
    // the sheet's default button. Tab, Escape and the rest keep their usual dialog meaning.
    if (msg == WM_GETDLGCODE && lParam && reinterpret_cast<const MSG*>(lParam)->message == WM_KEYDOWN &&
        reinterpret_cast<const MSG*>(lParam)->wParam == VK_RETURN)
        return DLGC_WANTALLKEYS;
    if (msg == WM_KEYDOWN && wParam == VK_RETURN) {
        HWND page = GetParent(edit);
        if (tPREFSHEETCTX* ctx = PrefPage_CtxOf(page))
            InternalCommit(page, ctx);
        return 0;
    }
    // The Enter key also arrives as a character after the key-down. A single-line edit would
    // answer it with a beep, so it is dropped.
    if (msg == WM_CHAR && wParam == L'\r')
        return 0;
    return CallWindowProcW(s_ValueEditProc, edit, msg, wParam, lParam);
}

} // namespace

INT_PTR CALLBACK InternalPage_DlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tPREFSHEETCTX* ctx = PrefPage_CtxOf(page);
    switch (msg) {
    case WM_INITDIALOG: {
        ctx = PrefPage_Adopt(page, reinterpret_cast<const PROPSHEETPAGEW*>(lParam));
        HWND list = GetDlgItem(page, IDC_PREF_LIST);
        ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT);
        RECT rc;
        GetClientRect(list, &rc);
        const std::wstring a = PrefPage_LoadText(IDS_PREF_COLDESC), b = PrefPage_LoadText(IDS_PREF_COLVALUE);
        LVCOLUMNW col = {};
        col.mask = LVCF_WIDTH | LVCF_TEXT;
        // Room for a vertical scroll bar is set aside, then two thirds go to the description and
        // the rest to the value. A client width of 317 with a 17 pixel bar leaves 300, split into
        // 200 and 100; the second sum needs col.cx still holding the first width.
        col.cx = (rc.right - GetSystemMetrics(SM_CXVSCROLL)) * 2 / 3;
        col.pszText = const_cast<wchar_t*>(a.c_str());
        ListView_InsertColumn(list, 0, &col);
        col.cx = (rc.right - GetSystemMetrics(SM_CXVSCROLL)) - col.cx;
        col.pszText = const_cast<wchar_t*>(b.c_str());
        ListView_InsertColumn(list, 1, &col);
        s_ValueEditProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
            GetDlgItem(page, IDC_PREF_VALUE), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ValueEditProc)));
        // Clearing the filter sends EN_CHANGE, which would fill the list by itself; with the flag
        // up, the fill happens once, in the call below.
        ctx->initialising = true;
        SetDlgItemTextW(page, IDC_PREF_FILTER, L"");
        InternalFill(page, ctx);
        ctx->initialising = false;
        InternalShowValue(page, ctx);
        return TRUE;
    }
    case WM_COMMAND:
        if (!ctx || ctx->initialising)
            return FALSE;
        if (LOWORD(wParam) == IDC_PREF_FILTER && HIWORD(wParam) == EN_CHANGE) {
            InternalFill(page, ctx);
            InternalShowValue(page, ctx);
            return TRUE;
        }
        if (LOWORD(wParam) == IDC_PREF_VALUE && HIWORD(wParam) == EN_KILLFOCUS) {
            InternalCommit(page, ctx);
            return TRUE;
        }
        return FALSE;
    case WM_NOTIFY: {
        if (!ctx)
            return FALSE;
        const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (hdr->idFrom == IDC_PREF_LIST && hdr->code == LVN_ITEMCHANGED) {
            const auto* lv = reinterpret_cast<const NMLISTVIEW*>(lParam);
            // Only a row becoming selected updates the edit. The notification for the row losing
            // its selection is passed over, as are those sent during the first fill.
            if ((lv->uChanged & LVIF_STATE) && (lv->uNewState & LVIS_SELECTED) && !ctx->initialising)
                InternalShowValue(page, ctx);
            return TRUE;
        }
        if (hdr->hwndFrom != GetParent(page))
            return FALSE;
        switch (hdr->code) {
        case PSN_APPLY:
            // Apply can come while the edit still has the focus, so no EN_KILLFOCUS has stored its
            // text yet. The commit must precede PrefSheet_Apply or the last edit would be left
            // out.
            InternalCommit(page, ctx);
            PrefSheet_Apply(ctx);
            SetWindowLongPtrW(page, DWLP_MSGRESULT, PSNRET_NOERROR);
            return TRUE;
        case PSN_KILLACTIVE:
            InternalCommit(page, ctx);
            // Leaving is always allowed: a text that was refused has already been replaced by the
            // stored value.
            SetWindowLongPtrW(page, DWLP_MSGRESULT, FALSE);
            return TRUE;
        case PSN_SETACTIVE:
            // The other pages edit the same working copy, so the values are read afresh each time
            // this page is shown.
            InternalFill(page, ctx);
            InternalShowValue(page, ctx);
            SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
            return TRUE;
        case PSN_RESET:
            // Cancel drops all unapplied edits by copying the live preferences over the whole
            // working copy, not just the rows of this page.
            memcpy(ctx->work, ctx->live, sizeof(tPREFS));
            NormalizePreferences(ctx->work);
            return TRUE;
        default:
            return FALSE;
        }
    }
    case WM_HELP:
        NkHelp_DialogHelp(page, lParam, kInternalHelp);
        return TRUE;
    case WM_DESTROY:
        // WM_DESTROY reaches the page before its child windows are destroyed, so the edit still
        // exists and can be given its own procedure back.
        if (s_ValueEditProc)
            SetWindowLongPtrW(GetDlgItem(page, IDC_PREF_VALUE), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(s_ValueEditProc));
        return FALSE;
    default:
        return FALSE;
    }
}
