// Video package data of the chooser's chain list, and the dialog that names a package.
#include "plugins/chooser/plugin_packages.h"

#include "plugins/chooser/plugin_chooser.h"

#include "framework/helpers.h"
#include "framework/nkapp.h"
#include "model/model_util.h"
#include "model/video_fx.h"
#include "nkerror.h"
#include "nkhelp.h"
#include "nklang.h"
#include "plugins/catalog/plugin_catalog.h"
#include "resources/plugins_res.h"

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr NKRESULT kCancelled = static_cast<NKRESULT>(0x80004004);
constexpr uint32_t kVersion = 1;

// A short write counts as a failure even when the stream reports success. The result goes out
// through hr while the bool lets callers chain writes with && and stop at the first failure.
bool Write(IStream* s, const void* p, ULONG n, NKRESULT* hr)
{
    ULONG done = 0;
    *hr = s->Write(p, n, &done);
    if (SUCCEEDED(*hr) && done != n)
        *hr = NK_E_WRITEFAILED;
    return SUCCEEDED(*hr);
}

// True only when all n bytes arrived; a stream at its end may report success with fewer.
bool Read(IStream* s, void* p, ULONG n)
{
    ULONG got = 0;
    return SUCCEEDED(s->Read(p, n, &got)) && got == n;
}

// F1 on a control of the dialog: its pop-up help.
const tNKHELPID kSaveHelp[] = {{IDC_SAVEPACKAGE_NAME, 32850}, {IDCANCEL, 3}, {IDOK, 2}, {0, 0}};

// Lives on the stack of SavePackageDlg_Run, which is enough because the dialog is modal. The name
// buffer is the caller's and is written only on OK.
struct tSAVEDLG {
    const tPLUGINNODE* folder;
    const wchar_t* initial;
    wchar_t* name;
    int32_t capacity;
    NKRESULT result;
};

INT_PTR CALLBACK SaveDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp)
{
    // Null until WM_INITDIALOG has stored the pointer. Windows sends some messages before that
    // one, which is why WM_COMMAND checks d.
    auto* d = reinterpret_cast<tSAVEDLG*>(GetWindowLongPtrW(dlg, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG: {
        d = reinterpret_cast<tSAVEDLG*>(lp);
        SetWindowLongPtrW(dlg, DWLP_USER, lp);
        Dlg_CenterOverOwner(dlg);
        HWND combo = GetDlgItem(dlg, IDC_SAVEPACKAGE_NAME);
        SendMessageW(combo, CB_RESETCONTENT, 0, 0);
        PlugInChooser_FillNameCombo(combo, d->folder);
        // One character is kept for the terminator: a capacity of 260 lets the user type 259.
        SendMessageW(combo, CB_LIMITTEXT, static_cast<WPARAM>(d->capacity - 1), 0);
        SetWindowTextW(combo, d->initial ? d->initial : L"");
        return TRUE;
    }
    case WM_HELP:
        NkHelp_DialogHelp(dlg, lp, kSaveHelp);
        return TRUE;
    case WM_COMMAND:
        if (!d)
            break;
        if (LOWORD(wp) == IDOK) {
            GetDlgItemTextW(dlg, IDC_SAVEPACKAGE_NAME, d->name, d->capacity);
            d->result = NK_S_OK;
            EndDialog(dlg, IDOK);
            return TRUE;
        }
        if (LOWORD(wp) == IDCANCEL) {
            d->result = kCancelled;
            EndDialog(dlg, IDCANCEL);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

} // namespace

// CB_FINDSTRINGEXACT ignores case and, started at -1, searches the whole list, so "Warm" and
// "warm" end up as one line. The list is not cleared here; the dialog does that beforehand.
void PlugInChooser_FillNameCombo(HWND combo, const tPLUGINNODE* folder)
{
    for (int32_t i = 0, n = PlugInTree_GetChildCount(folder); i < n; ++i) {
        const tPLUGINNODE* c = PlugInTree_GetChild(folder, i);
        // A folder's name is no package to replace.
        if (c && !(c->info.dwFlags & PIF_FOLDER) &&
            SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(c->info.szName)) ==
                CB_ERR)
            SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c->info.szName));
    }
}

EPLUGINFOLDER PlugInChooser_PackageFolder(int32_t kind)
{
    switch (kind) {
    case PLUGINCHOOSER_AUDIO: case PLUGINCHOOSER_TRACKFX: return PLUGINFOLDER_FXPACKAGES;
    case PLUGINCHOOSER_VIDEO: case PLUGINCHOOSER_VIDEOFX: case PLUGINCHOOSER_VIDEOFX2: return PLUGINFOLDER_FILTERPACKAGES;
    case PLUGINCHOOSER_TRANSITIONS: return PLUGINFOLDER_TRANSPACKAGES;
    case PLUGINCHOOSER_GENERATORS: return PLUGINFOLDER_GENPACKAGES;
    default: return PLUGINFOLDER_COUNT;
    }
}

// Every kind other than transitions and generators falls through to NKFXPKG_VIDEOFX, the audio
// kinds included, so the answer alone does not tell whether a kind has video packages.
int32_t PlugInChooser_PackageKind(int32_t kind)
{
    return kind == PLUGINCHOOSER_TRANSITIONS ? NKFXPKG_TRANSITION
           : kind == PLUGINCHOOSER_GENERATORS ? NKFXPKG_GENERATOR
                                              : NKFXPKG_VIDEOFX;
}

// On success the caller gets one reference to the stream, and the memory handle is only borrowed
// from it: releasing the stream frees both. Two entries, one with a 10-byte state and one without,
// take 8 + 30 + 20 + 8 = 66 bytes.
NKRESULT PlugInChooser_WriteVideoPackageData(const tPLUGINCHAIN* chain, IStream** stream, HGLOBAL* memory)
{
    if (!stream || !memory)
        return NK_E_POINTER;
    *stream = nullptr;
    *memory = nullptr;
    if (!chain || chain->nCount <= 0)
        return NK_E_INVALIDARG;
    IStream* s = nullptr;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &s)))
        return NK_E_OUTOFMEMORY;
    NKRESULT hr = NK_S_OK;
    const uint32_t count = static_cast<uint32_t>(chain->nCount);
    bool ok = Write(s, &kVersion, 4, &hr) && Write(s, &count, 4, &hr);
    for (int32_t i = 0; ok && i < chain->nCount; ++i) {
        const tPLUGINCHAINENTRY* e = PlugInChain_GetAt(chain, i);
        // An entry without a state handle or with a size of 0 or less is written with size 0 and
        // no state bytes, which the reader turns back into a null handle.
        const uint32_t size = e->hState1 && e->cbState1 > 0 ? static_cast<uint32_t>(e->cbState1) : 0;
        ok = Write(s, &e->clsid, 16, &hr) && Write(s, &size, 4, &hr);
        if (ok && size) {
            const void* p = GlobalLock(e->hState1);
            ok = p && Write(s, p, size, &hr);
            if (!p)
                hr = NK_E_OUTOFMEMORY;
            GlobalUnlock(e->hState1);
        }
    }
    if (ok)
        Write(s, &chain->nTargetLength, 8, &hr);
    if (NK_FAILED(hr)) {
        s->Release();
        return hr;
    }
    GetHGlobalFromStream(s, memory);
    *stream = s;
    return hr;
}

NKRESULT PlugInChooser_ReadVideoPackageData(tPLUGINCHAIN* chain, HGLOBAL memory, int replace)
{
    if (!chain || !memory)
        return NK_E_INVALIDARG;
    // TRUE hands the memory to the stream, so the final Release frees it. If no stream could be
    // made, nobody has taken the memory over and it is freed directly.
    IStream* s = nullptr;
    if (FAILED(CreateStreamOnHGlobal(memory, TRUE, &s))) {
        GlobalFree(memory);
        return NK_E_OUTOFMEMORY;
    }
    // Emptying happens before anything is read, so data that proves damaged does not bring the
    // former entries back. Removing from the end needs no index adjustment.
    if (replace || chain->nMaximum == 1)
        while (chain->nCount)
            PlugInChain_Remove(chain, chain->nCount - 1);
    STATSTG st = {};
    s->Stat(&st, STATFLAG_NONAME);
    const uint64_t total = st.cbSize.QuadPart;
    NKRESULT hr = NK_S_OK;
    uint32_t head[2];
    // The head holds the version and then the entry count, head[1], which bounds the loop below.
    if (!Read(s, head, 8))
        hr = NK_E_BADDATA;
    for (uint32_t i = 0; NK_SUCCEEDED(hr) && i < head[1]; ++i) {
        GUID clsid;
        uint32_t size = 0;
        if (!Read(s, &clsid, 16) || !Read(s, &size, 4)) {
            hr = NK_E_BADDATA;
            break;
        }
        // A state larger than what is left cannot be there: the data is cut short or damaged.
        LARGE_INTEGER none = {};
        ULARGE_INTEGER at = {};
        s->Seek(none, STREAM_SEEK_CUR, &at);
        // With 100 bytes in total and the position at 60, a size of 41 is refused and 40 is
        // accepted. Checking before the allocation keeps a damaged size from requesting a huge
        // block.
        if (size > total - at.QuadPart) {
            hr = NK_E_BADDATA;
            break;
        }
        HGLOBAL state = size ? GlobalAlloc(GMEM_MOVEABLE, size) : nullptr;
        if (size && state) {
            void* p = GlobalLock(state);
            const bool got = p && Read(s, p, size);
            GlobalUnlock(state);
            if (!got) {
                GlobalFree(state);
                hr = NK_E_BADDATA;
                break;
            }
        } else if (size) {
            // No memory for this entry: it is left out, the rest still read.
            LARGE_INTEGER skip;
            skip.QuadPart = size;
            s->Seek(skip, STREAM_SEEK_CUR, nullptr);
            continue;
        }
        // A negative maximum means no limit. When the chain is full the loop still goes on,
        // because the remaining entries must be read past to reach the target length behind them.
        if (chain->nMaximum >= 0 && chain->nCount >= chain->nMaximum) {
            if (state)
                GlobalFree(state);
            continue;
        }
        wchar_t name[260];
        if (!PlugInTree_GetVideoPlugInName(name, clsid, 260))
            Model_LoadString(IDS_PKG_NONAME, name, 260);
        // Position -1 appends, which is why the new entry is fetched at nCount - 1 below. If the
        // insertion fails, the state still belongs to this function and is freed.
        if (NK_FAILED(PlugInChain_Insert(chain, -1, clsid, name, -1))) {
            if (state)
                GlobalFree(state);
            continue;
        }
        tPLUGINCHAINENTRY* e = PlugInChain_GetAt(chain, chain->nCount - 1);
        // From here the chain entry holds the state handle, so it must not be freed here any more.
        e->hState1 = state;
        e->cbState1 = state ? static_cast<int32_t>(size) : 0;
    }
    int64_t length = 0;
    if (NK_SUCCEEDED(hr) && !Read(s, &length, 8))
        hr = NK_E_BADDATA;
    s->Release();
    return hr;
}

NKRESULT SavePackageDlg_Run(HWND owner, const tPLUGINNODE* folder, const wchar_t* initial, wchar_t* name,
                            int32_t capacity)
{
    if (!name || capacity <= 1)
        return NK_E_INVALIDARG;
    // Cleared up front, so a cancelled dialog leaves an empty name rather than stale text.
    name[0] = 0;
    tSAVEDLG d = {folder, initial, name, capacity, kCancelled};
    INT_PTR r;
    // With a language loaded the dialog template comes through it, otherwise from the program's
    // own resources.
    if (HNKLANG lang = NkApp_GetLanguage())
        r = NkDialogBoxParam(lang, IDD_SAVEPACKAGE, owner, SaveDlgProc, reinterpret_cast<LPARAM>(&d));
    else
        r = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_SAVEPACKAGE), owner, SaveDlgProc,
                            reinterpret_cast<LPARAM>(&d));
    // A dialog that could not be created returns something other than IDOK too and is therefore
    // reported as cancelled.
    if (r != IDOK)
        return kCancelled;
    return d.result;
}

NKRESULT SavePackageDlg_AskReplace(HWND owner, const wchar_t* name)
{
    wchar_t format[256];
    Model_LoadString(IDS_PKG_ASKREPLACE, format, 256);
    // The name is put in by text replacement and the finished text is passed as an argument to a
    // fixed "%s" format. A package called "50% wet" is thus shown as it is, its percent sign not
    // read as a format code.
    std::wstring text(format);
    const size_t at = text.find(L"%s");
    if (at != std::wstring::npos)
        text.replace(at, 2, name ? name : L"");
    return NkMsgBox(owner, MB_OKCANCEL | MB_ICONEXCLAMATION, L"%s", text.c_str()) == IDOK ? NK_S_OK : kCancelled;
}
