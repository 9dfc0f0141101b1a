// The about box and the "do not show again" message dialog.
#include "shell/about_box.h"

#include "nkabout.h"
#include "nkkernel.h"
#include "nkhelp.h"
#include "nklang.h"
#include "nkmetric.h"
#include "resources/desk_res.h"
#include "shell/app.h"
#include "shell/brand.h"
#include "shell/mainframe.h"
#include "shell/mainframe_glue.h"

namespace {

enum : int { HELP_DONTSHOWAGAIN = 47000 };
// The system's information icon.
enum : UINT { ICON_INFORMATION = 32516 };

} // namespace

INT_PTR App_ShowAboutBox(HWND owner)
{
    SIZE size = {};
    BITMAPINFOHEADER* image = Res_LoadDib(Brand_GetResourceId(BRAND_RES_ABOUT), &size, nullptr, 0);
    wchar_t web[128] = {}, notice[256] = {};
    Frame_FormatString(web, 128, IDS_ABOUT_WEBSITE);
    Frame_FormatString(notice, 256, IDS_ABOUT_NOTICE);
    tNKABOUTDESC desc = {};
    desc.cbSize = NKABOUT_DESCSIZE;
    desc.image = image;
    desc.imageWidth = size.cx;
    desc.imageHeight = size.cy;
    desc.title = g_AppTitle;
    desc.version = g_VersionText;
    desc.notice = notice;
    desc.webAddress = web;
    INT_PTR result = NkAboutBox(owner, &desc, NKABOUT_DESCSIZE);
    Res_FreeDib(image);
    return result;
}

INT_PTR CALLBACK DontShowAgain_DlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG: {
        SetWindowTextW(dialog, g_AppTitle);
        HICON icon = NkLoadIcon(nullptr, ICON_INFORMATION);
        if (icon)
            SendDlgItemMessageW(dialog, IDC_DSA_ICON, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
        else
            ShowWindow(GetDlgItem(dialog, IDC_DSA_ICON), SW_HIDE);
        CheckDlgButton(dialog, IDC_DSA_CHECK, BST_UNCHECKED);
        wchar_t text[1024] = {};
        Frame_FormatString(text, 1024, static_cast<UINT>(lParam));
        SetDlgItemTextW(dialog, IDC_DSA_TEXT, text);
        // Centred on its owner, on the owner's screen.
        RECT owner, self;
        HWND parent = GetWindow(dialog, GW_OWNER);
        if (parent && GetWindowRect(parent, &owner) && GetWindowRect(dialog, &self)) {
            RECT place = self;
            OffsetRect(&place, owner.left + (owner.right - owner.left - (self.right - self.left)) / 2 - self.left,
                       owner.top + (owner.bottom - owner.top - (self.bottom - self.top)) / 2 - self.top);
            NkForceRectOntoDesktop(&place, 0, 0);
            SetWindowPos(dialog, nullptr, place.left, place.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        return TRUE;
    }
    case WM_HELP:
        NkHelp_ContextHelp(0, dialog, HELP_DONTSHOWAGAIN, 1, nullptr);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IsDlgButtonChecked(dialog, IDC_DSA_CHECK) == BST_CHECKED ? 1 : 0);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

int App_ShowDontShowAgain(UINT stringId)
{
    INT_PTR answer = DialogBoxParamW(Frame_GetResourceModule(), MAKEINTRESOURCEW(IDD_DONTSHOWAGAIN), g_hFrame,
                                     DontShowAgain_DlgProc, static_cast<LPARAM>(stringId));
    return answer == 1 ? 1 : 0;
}

int App_ShowDontShowAgainOnce(UINT stringId, int32_t metric)
{
    static bool s_Showing = false;
    if (s_Showing || !g_hFrame || (g_hPrefStore && NkGetMetricEx(g_hPrefStore, metric, INT32_MIN, INT32_MAX, 0) != 0))
        return 0;
    s_Showing = true;
    const int answer = App_ShowDontShowAgain(stringId);
    s_Showing = false;
    if (answer && g_hPrefStore)
        NkSetMetric(g_hPrefStore, metric, answer);
    return 1;
}
