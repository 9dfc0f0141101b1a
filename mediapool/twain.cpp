// The application's connection to the TWAIN source manager: its identity, whether any camera or
// scanner source exists, and the list of sources. File > Get Photo starts from here.
#include "mediapool/twain.h"
#include "framework/helpers.h"
#include "mediapool/twain_records.h"

#include <stdio.h>
#include <string.h>

#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "include/prefs.h"
#include "mediapool/mediapool.h"
#include "model/app_state.h"
#include "resources/audio_res.h"
#include "mediapool/mediapool_wnd.h"
#include "model/project.h"
#include "nkdib.h"
#include "resources/mediapool_res.h"
#include "timeline/window_hooks.h"

namespace {

// Drives the TWAIN manager DLL through its single entry point, lists its sources and runs one
// acquisition at a time. The command picks a source, opens it and hands the connection to
// g_Acquiring; an idle hook then offers window messages to the source until it has pictures ready
// or asks to close. Pictures are saved to disk as they arrive, and after the source has closed
// they are offered for renaming or deletion and imported into the pool. All of it shares g_Twain,
// and Twain_Init must run first because it allows the manager to be loaded.
typedef uint16_t(WINAPI* PFNDSMENTRY)(tTWIDENTITY* origin, tTWIDENTITY* dest, uint32_t group, uint16_t dat,
                                      uint16_t msg, void* data);


// State shared by every call. A null entry means there is no usable manager, and noSource stays
// true until a query finds a source.
struct tTWAIN {
    HMODULE library = nullptr;
    PFNDSMENTRY entry = nullptr;
    tTWIDENTITY app = {};
    HWND parent = nullptr;
    bool noSource = true;
    bool pending = false;   // the manager not looked for yet
};

tTWAIN g_Twain;

// One guarded call: a missing manager or a fault inside it is a failure.
uint16_t Call(tTWIDENTITY* dest, uint32_t group, uint16_t dat, uint16_t msg, void* data)
{
    if (!g_Twain.entry)
        return TWRC_FAILURE;
    try {
        return g_Twain.entry(&g_Twain.app, dest, group, dat, msg, data);
    } catch (...) {
        return TWRC_FAILURE;
    }
}

// The target must hold 34 bytes: up to 33 characters and the zero forced at index 33. Null text
// gives an empty string.
void CopyAnsi(char* out, const wchar_t* text)
{
    char buffer[260] = "";
    WideCharToMultiByte(CP_ACP, 0, text ? text : L"", -1, buffer, sizeof buffer, nullptr, nullptr);
    strncpy(out, buffer, 33);
    out[33] = 0;
}

bool OpenManager()
{
    // The call takes the address of a window handle, so a local copy is passed. Each successful
    // open needs its own CloseManager.
    HWND parent = g_Twain.parent;
    return Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &parent) == TWRC_SUCCESS;
}

void CloseManager()
{
    HWND parent = g_Twain.parent;
    (void)Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &parent);
}

} // namespace

// Fills in the identity sent with each call but does not touch the manager itself.
NKRESULT Twain_Init(const wchar_t* versionText, HWND frame)
{
    g_Twain.parent = frame;
    tTWIDENTITY& a = g_Twain.app;
    a = {};
    a.version.majorNum = 5;
    a.version.minorNum = 0;
    a.version.language = 13;
    a.version.country = 1;
    CopyAnsi(a.version.info, versionText);
    a.protocolMajor = 1;
    a.protocolMinor = 8;
    a.supportedGroups = 3;
    CopyAnsi(a.manufacturer, L"Zarn");
    wchar_t title[260] = L"";
    if (frame)
        GetWindowTextW(frame, title, 260);
    // The product name is the frame's caption, or the fixed name when there is no frame or its
    // caption is empty.
    CopyAnsi(a.productName, title[0] ? title : L"Tovin");
    // Loading the manager and asking it for sources takes tens of milliseconds: left to the first
    // question, or to the frame once it has painted.
    g_Twain.pending = true;
    return NK_S_OK;
}

// Does its work once after Twain_Init; later calls just report whether an entry point was found.
NKRESULT Twain_Load()
{
    if (!g_Twain.pending)
        return g_Twain.entry ? NK_S_OK : NK_S_FALSE;
    // Cleared before anything else because Twain_NoSourceAvailable below calls back into this
    // function, which would otherwise recurse.
    g_Twain.pending = false;
    if (!g_Twain.library)
        g_Twain.library = LoadLibraryW(L"TWAIN_32.DLL");
    // The entry point is fetched by ordinal 1, not by name.
    g_Twain.entry = g_Twain.library ? reinterpret_cast<PFNDSMENTRY>(GetProcAddress(g_Twain.library, MAKEINTRESOURCEA(1)))
                                    : nullptr;
    // Without a manager Get Photo stays grey and says why; start-up goes on.
    if (!g_Twain.entry)
        return NK_S_FALSE;
    (void)Twain_NoSourceAvailable(1);
    return NK_S_OK;
}

// Without refresh it returns the last known answer. The first call after Twain_Init still asks the
// manager, since Twain_Load makes a refresh of its own.
int Twain_NoSourceAvailable(int refresh)
{
    (void)Twain_Load();
    if (!refresh)
        return g_Twain.noSource ? 1 : 0;
    // The manager is closed again only if this call managed to open it.
    const bool opened = OpenManager();
    tTWIDENTITY first = {};
    g_Twain.noSource = Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &first) != TWRC_SUCCESS;
    if (opened)
        CloseManager();
    return g_Twain.noSource ? 1 : 0;
}

bool Twain_IsAvailable(int)
{
    (void)Twain_Load();
    return g_Twain.entry && !g_Twain.noSource;
}


namespace {

// True means at least one source was listed. Otherwise the result tells the two cases apart:
// NK_S_FALSE when there are no sources, NK_E_FAIL when the manager could not be opened or asked.
// It also brings noSource up to date.
bool ListIdentities(std::vector<tTWIDENTITY>* out, NKRESULT* result)
{
    out->clear();
    (void)Twain_Load();
    if (!OpenManager()) {
        *result = NK_E_FAIL;
        return false;
    }
    tTWIDENTITY source = {};
    uint16_t rc = Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &source);
    *result = NK_S_OK;
    if (rc != TWRC_SUCCESS) {
        g_Twain.noSource = true;
        // The reason for the refusal has to be read while the manager is still open.
        tTWSTATUS status = {};
        (void)Call(nullptr, DG_CONTROL, DAT_STATUS, MSG_GET, &status);
        *result = rc == TWRC_ENDOFLIST || status.conditionCode == TWCC_NODS ? NK_S_FALSE : NK_E_FAIL;
    } else {
        g_Twain.noSource = false;
        // With two sources, MSG_GETFIRST and one MSG_GETNEXT succeed, the next MSG_GETNEXT gives
        // TWRC_ENDOFLIST, and the list holds both. A walk that stops with another code throws the
        // partial list away.
        for (; rc == TWRC_SUCCESS; rc = Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &source))
            out->push_back(source);
        if (rc != TWRC_ENDOFLIST) {
            out->clear();
            *result = NK_E_FAIL;
        }
    }
    CloseManager();
    return *result == NK_S_OK;
}

std::wstring Wide(const char* ansi)
{
    wchar_t text[64] = L"";
    // Length -1 converts up to and including the closing zero, so the input must be terminated.
    MultiByteToWideChar(CP_ACP, 0, ansi, -1, text, 64);
    return text;
}

std::wstring Str(UINT id)
{
    wchar_t text[512] = L"";
    WindowHook_LoadString(id, text, 512);
    return text;
}

// Opens and closes the manager itself, so the caller needs no open session. If the manager does
// not open, the caller's identity is left as it was.
NKRESULT GetDefaultSource(tTWIDENTITY* source)
{
    if (!OpenManager())
        return NK_E_FAIL;
    *source = {};
    const uint16_t rc = Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, source);
    CloseManager();
    return rc == TWRC_SUCCESS ? NK_S_OK : NK_E_FAIL;
}

// A scanned picture on disk: where it is, the name shown, where a rename moves it.
struct tACQUIREDFILE {
    wchar_t path[MAX_PATH];
    wchar_t shown[MAX_PATH];
    wchar_t newPath[MAX_PATH];
    // The two flags only record what the dialog asked for; Finish deletes or moves the file.
    // newPath counts only while rename is set.
    int32_t remove;
    int32_t rename;
};

// The connection while a source is open: it takes the source's pictures and, once the source has
// closed, finishes the acquisition.
class CTwainConnection {
public:
    // Virtual because g_Acquiring deletes the derived object through this base.
    virtual ~CTwainConnection() = default;
    virtual NKRESULT SaveImage(const BITMAPINFOHEADER* dib) = 0;
    virtual NKRESULT Finish() = 0;

    tTWIDENTITY source = {};
    // These two tell CloseSource what there is to undo.
    bool managerOpen = false, sourceOpen = false;
    HWND progress = nullptr;
    bool stopped = false;   // the user stopped a source that did not finish
};

class CTwainPhoto : public CTwainConnection {
public:
    NKRESULT SaveImage(const BITMAPINFOHEADER* dib) override;
    NKRESULT Finish() override;
    std::vector<tACQUIREDFILE> files;
};

// Owns the running acquisition. Non-null also serves as the sign that a second one must not start.
std::unique_ptr<CTwainConnection> g_Acquiring;

// Goes backwards through the TWAIN states: disable the source, close it, then close the manager.
// Each flag is cleared once its part is done, so a second call does nothing.
void CloseSource(CTwainConnection* c)
{
    if (c->sourceOpen) {
        tTWUSERINTERFACE ui = {};
        ui.showUI = 255;
        ui.parent = g_Twain.parent;
        (void)Call(&c->source, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
        (void)Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &c->source);
        c->sourceOpen = false;
    }
    if (c->managerOpen) {
        CloseManager();
        c->managerOpen = false;
    }
}

int Hook(MSG* msg, void* data);

// The frame is held off while the source runs: the source's window and the progress window stay usable.
void EndCover(CTwainConnection* c)
{
    if (c->progress)
        DestroyWindow(c->progress);
    // Cleared so that a later call does not destroy the window twice.
    c->progress = nullptr;
    (void)WindowHook_SetIdleHook(nullptr, nullptr);
    if (g_Twain.parent)
        EnableWindow(g_Twain.parent, TRUE);
}

void CentreOn(HWND dialog, HWND owner)
{
    RECT r = {}, o = {};
    GetWindowRect(dialog, &r);
    // Uses the sum of the owner's edges to find its middle: for an owner from 100 to 900 and a
    // dialog 300 wide, left is (1000 - 300) / 2 = 350, so the dialog runs from 350 to 650 around
    // 500. Without an owner the dialog stays where it is.
    if (owner && GetWindowRect(owner, &o))
        SetWindowPos(dialog, nullptr, (o.left + o.right - (r.right - r.left)) / 2, (o.top + o.bottom - (r.bottom - r.top)) / 2,
                     0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK ProgressProc(HWND dialog, UINT msg, WPARAM wp, LPARAM)
{
    if (msg == WM_INITDIALOG) {
        SetDlgItemTextW(dialog, IDC_TWAIN_PROGRESSTEXT, Str(IDS_TWAIN_ACQUIRING).c_str());
        CentreOn(dialog, g_Twain.parent);
        return TRUE;
    }
    // A source that never finishes is stopped from here: the pictures so far are kept.
    if (msg == WM_COMMAND && LOWORD(wp) == IDCANCEL && g_Acquiring) {
        // Only the flag is set here, because closing destroys this very window. The posted WM_NULL
        // gives the message loop something to pass to Hook, which then does the closing.
        g_Acquiring->stopped = true;
        PostMessageW(dialog, WM_NULL, 0, 0);
        return TRUE;
    }
    return FALSE;
}

// All pending pictures of the source, each saved as it comes.
NKRESULT Transfer(CTwainConnection* c)
{
    NKRESULT result = NK_S_OK;
    // One round per picture: fetch it, end its transfer, and read from the reply how many are
    // still waiting. A count of 0 ends the loop.
    for (;;) {
        HGLOBAL picture = nullptr;
        const uint16_t rc = Call(&c->source, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &picture);
        if (rc == TWRC_XFERDONE) {
            NKRESULT saved = NK_S_OK;
            if (const auto* dib = static_cast<const BITMAPINFOHEADER*>(picture ? GlobalLock(picture) : nullptr)) {
                saved = c->SaveImage(dib);
                GlobalUnlock(picture);
            }
            // In a native transfer the memory block passes to the application, so it is freed
            // whether or not it could be locked or saved.
            if (picture)
                GlobalFree(picture);
            if (NK_FAILED(saved))
                return saved;
        }
        // A cancelled picture must have its transfer ended too, or the source would not move on to
        // the next one.
        if (rc == TWRC_XFERDONE || rc == TWRC_CANCEL) {
            tTWPENDINGXFERS pending = {};
            if (Call(&c->source, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending) != TWRC_SUCCESS)
                return NK_E_FAIL;
            if (pending.count == 0)
                return result;
            continue;
        }
        // Any other code is a failed transfer. It counts as an error unless the source's status
        // can be read and says success.
        tTWSTATUS status = {};
        if (Call(&c->source, DG_CONTROL, DAT_STATUS, MSG_GET, &status) != TWRC_SUCCESS ||
            status.conditionCode != TWCC_SUCCESS)
            result = NK_E_FAIL;
        // MSG_ENDXFER finishes the failed picture and MSG_RESET drops those still waiting, so the
        // source is not left in the middle of a transfer.
        tTWPENDINGXFERS pending = {};
        if (Call(&c->source, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending) == TWRC_SUCCESS)
            (void)Call(&c->source, DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
        return result;
    }
}

// The source has closed (or was stopped): the files are offered and joined to the pool.
void Close(CTwainConnection* c)
{
    // The source is closed and the frame enabled again before Finish, which may open a modal
    // dialog over that frame.
    CloseSource(c);
    EndCover(c);
    const bool stopped = c->stopped;
    const NKRESULT hr = c->Finish();
    if (NK_FAILED(hr))
        WindowHook_ErrorBox(nullptr, MB_ICONEXCLAMATION, 41, hr, nullptr);
    else if (stopped)
        WindowHook_MsgBox(g_Twain.parent, MB_ICONINFORMATION | MB_OK, Str(IDS_TWAIN_STOPPED).c_str());
    // Destroys c, so callers must not use it after this. Until here g_Acquiring stays set, which
    // keeps Twain_GetPhotoCommand from starting another acquisition while Finish shows its dialog.
    g_Acquiring.reset();
}

// Returns 1 when the message has been dealt with by the source or by this code, and 0 when it
// should take its normal way.
int Hook(MSG* msg, void*)
{
    CTwainConnection* c = g_Acquiring.get();
    if (!c || !c->managerOpen || !c->sourceOpen)
        return 0;
    // Tested before the null check on msg, so a stop is carried out even on a call that brings no
    // message. Only the WM_NULL that may have woken the loop is reported as used up.
    if (c->stopped) {
        Close(c);
        return msg && msg->message == WM_NULL ? 1 : 0;
    }
    if (!msg)
        return 0;
    // Every message is offered to the source, which puts its own notice into event.message.
    // Presetting MSG_NULL means no notice.
    tTWEVENT event = {msg, MSG_NULL};
    const uint16_t rc = Call(&c->source, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
    if (event.message == MSG_XFERREADY) {
        HWND frame = g_Twain.parent;
        // The frame takes the mouse during the transfer. Whoever held the capture before gets it
        // back, if that window still exists.
        HWND captured = GetCapture();
        if (frame)
            SetCapture(frame);
        HCURSOR cursor = SetCursor(Wnd_SystemCursor(IDC_WAIT));
        const NKRESULT hr = Transfer(c);
        SetCursor(cursor);
        if (frame && GetCapture() == frame)
            ReleaseCapture();
        if (captured && IsWindow(captured))
            SetCapture(captured);
        if (NK_FAILED(hr))
            WindowHook_ErrorBox(nullptr, MB_ICONEXCLAMATION, 41, hr, nullptr);
        // The source stays open after a transfer, so the user can take more pictures until it asks
        // to close.
        return 1;
    }
    if (event.message == MSG_CLOSEDSREQ || event.message == MSG_CLOSEDSOK) {
        Close(c);
        return 1;
    }
    return rc == TWRC_DSEVENT ? 1 : 0;
}

// Takes over the connection. A failure on the way closes whatever was opened so far, and the
// connection is destroyed on return, so g_Acquiring is left set only when the source is running.
NKRESULT OpenSource(std::unique_ptr<CTwainConnection> c)
{
    if (!OpenManager())
        return NK_E_FAIL;
    c->managerOpen = true;
    if (Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &c->source) != TWRC_SUCCESS) {
        CloseSource(c.get());
        return NK_E_FAIL;
    }
    c->sourceOpen = true;
    // Asks for native transfer, the only form Transfer reads. GHND memory is movable and zeroed,
    // so it must be locked to be written, and unlocked before the source gets the handle.
    tTWCAPABILITY cap = {ICAP_XFERMECH, TWON_ONEVALUE, GlobalAlloc(GHND, sizeof(tTWONEVALUE))};
    if (auto* one = static_cast<tTWONEVALUE*>(cap.container ? GlobalLock(cap.container) : nullptr)) {
        one->itemType = TWTY_UINT16;
        one->item = TWSX_NATIVE;
        GlobalUnlock(cap.container);
    }
    const uint16_t set =
        cap.container ? Call(&c->source, DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap) : static_cast<uint16_t>(TWRC_FAILURE);
    // The container remains the application's after MSG_SET and is freed whatever the answer was.
    if (cap.container)
        GlobalFree(cap.container);
    if (set != TWRC_SUCCESS) {
        CloseSource(c.get());
        return NK_E_FAIL;
    }
    if (!WindowHook_SetIdleHook(Hook, g_Twain.parent)) {
        CloseSource(c.get());
        return NK_E_FAIL;   // another acquisition (or modal loop) holds the main loop
    }
    if (g_Twain.parent)
        EnableWindow(g_Twain.parent, FALSE);
    HINSTANCE instance = GetModuleHandleW(nullptr);
    // The progress window is modeless so that the main loop keeps running. If it cannot be made,
    // the acquisition goes on without it.
    c->progress = CreateDialogParamW(instance, MAKEINTRESOURCEW(IDD_TWAIN_PROGRESS), g_Twain.parent, ProgressProc, 0);
    if (c->progress) {
        ShowWindow(c->progress, SW_SHOWNOACTIVATE);
        UpdateWindow(c->progress);
    }
    // The plain pointer is taken before the move, which leaves c empty. g_Acquiring is set before
    // the source is enabled, so that messages handled during that call already find the
    // connection.
    CTwainConnection* running = c.get();
    g_Acquiring = std::move(c);
    tTWUSERINTERFACE ui = {1, 0, g_Twain.parent};
    const uint16_t rc = Call(&running->source, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
    // A source that will not start is undone here in full. A cancel by the user is NK_S_FALSE and
    // not an error.
    if (rc != TWRC_SUCCESS) {
        EndCover(running);
        CloseSource(running);
        g_Acquiring.reset();
        return rc == TWRC_CANCEL ? NK_S_FALSE : NK_E_FAIL;
    }
    return NK_S_OK;
}

// ---- Saving and the Scanned Files dialog ----

std::wstring RecordFolder()
{
    const wchar_t* folder = g_CurrentProject ? Project_EnsureRecordFolder(g_CurrentProject) : nullptr;
    std::wstring path = folder ? folder : L"";
    // Ends the folder with one backslash so that a file name can be appended directly. Without a
    // folder the result stays empty.
    if (!path.empty() && path.back() != L'\\')
        path += L'\\';
    return path;
}

NKRESULT CTwainPhoto::SaveImage(const BITMAPINFOHEADER* dib)
{
    const bool png = g_Prefs.saveAcquiredTWAINDeviceAsPNG != 0;
    const std::wstring folder = RecordFolder(), stem = Str(IDS_TWAIN_IMAGE);
    tACQUIREDFILE entry = {};
    // Takes the lowest free number: if the names ending in 0 and 1 exist, the picture gets 2. Each
    // picture is on disk before the next arrives, so pictures of one run do not collide.
    for (int n = 0;; ++n) {
        swprintf(entry.path, MAX_PATH, png ? L"%ls%ls%d.png" : L"%ls%ls%d.jpg", folder.c_str(), stem.c_str(), n);
        if (GetFileAttributesW(entry.path) == INVALID_FILE_ATTRIBUTES)
            break;
    }
    files.push_back(entry);
    const NKRESULT hr = png ? NkSaveDiskPngDib(entry.path, dib, nullptr, nullptr, nullptr)
                            : NkSaveDiskJpegDib(entry.path, dib, nullptr, nullptr, nullptr);
    return NK_FAILED(hr) ? hr : NK_S_OK;
}

// The list rows point straight at the elements of files, so the vector must not grow or shrink
// while the dialog is open. That is why deleting there only marks an entry.
struct tSCANNEDDLG {
    std::vector<tACQUIREDFILE>* files;
    std::wstring folder;
    HIMAGELIST images;
};

// Null when the row cannot be read, for example when the index is out of range.
tACQUIREDFILE* EntryOf(HWND list, int item)
{
    LVITEMW it = {};
    it.mask = LVIF_PARAM;
    it.iItem = item;
    return ListView_GetItem(list, &it) ? reinterpret_cast<tACQUIREDFILE*>(it.lParam) : nullptr;
}

void RemoveItems(HWND dialog, bool all)
{
    HWND list = GetDlgItem(dialog, IDC_RF_LIST);
    // Walks from the last row to the first, because deleting a row shifts those after it. With
    // rows 1 and 2 selected, 2 goes first and 1 keeps its index.
    for (int i = ListView_GetItemCount(list) - 1; i >= 0; --i)
        if (all || ListView_GetItemState(list, i, LVIS_SELECTED)) {
            if (tACQUIREDFILE* e = EntryOf(list, i))
                e->remove = 1;
            ListView_DeleteItem(list, i);
        }
    if (ListView_GetItemCount(list) > 0)
        return;
    // With no rows left these buttons have nothing to act on. OK becomes the default button and
    // takes the focus, which a disabled button should not keep.
    for (int id : {IDC_RF_DELETE, IDC_RF_DELETEALL, IDC_RF_RENAME}) {
        SendDlgItemMessageW(dialog, id, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
        EnableWindow(GetDlgItem(dialog, id), FALSE);
    }
    SendMessageW(dialog, DM_SETDEFID, IDOK, 0);
    SetFocus(GetDlgItem(dialog, IDOK));
}

// A typed name: a file name of its own in the folder, ".jpg" when it has no extension.
NKRESULT TakeRename(tSCANNEDDLG* d, tACQUIREDFILE* e, const wchar_t* typed)
{
    // The entry is not changed until all the checks have passed, so a refused name leaves it as it
    // was.
    std::wstring name = typed;
    if (name.empty() || name.size() >= MAX_PATH || name.find_first_of(L"\\/:*?\"<>|") != std::wstring::npos ||
        name == L"." || name == L"..")
        return static_cast<NKRESULT>(0x8004E00D);
    // Any dot counts as an extension: "beach" becomes "beach.jpg", while "beach.one" stays as
    // typed.
    if (name.find(L'.') == std::wstring::npos)
        name += L".jpg";
    const std::wstring path = d->folder + name;
    if (path.size() >= MAX_PATH)
        return static_cast<NKRESULT>(0x8004E00D);
    // The entry's own present path is let through, ignoring case, so a name can be kept or just
    // change its capitals.
    if (_wcsicmp(path.c_str(), e->path) != 0 && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
        return static_cast<NKRESULT>(0x8004E032);
    // Renames are not on disk yet, so the other entries are compared by the name they will end up
    // with. If one picture is already set to become "cat.jpg", a second one cannot take that name.
    for (const tACQUIREDFILE& other : *d->files)
        if (&other != e && !other.remove && _wcsicmp(other.rename ? other.newPath : other.path, path.c_str()) == 0)
            return static_cast<NKRESULT>(0x8004E032);
    // At most 259 characters are copied, and the last element is still zero from SaveImage, so
    // both texts stay terminated.
    wcsncpy(e->shown, name.c_str(), MAX_PATH - 1);
    wcsncpy(e->newPath, path.c_str(), MAX_PATH - 1);
    e->rename = 1;
    return NK_S_OK;
}

INT_PTR CALLBACK ScannedProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp)
{
    auto* d = reinterpret_cast<tSCANNEDDLG*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG: {
        d = reinterpret_cast<tSCANNEDDLG*>(lp);
        SetWindowLongPtrW(dialog, DWLP_USER, lp);
        CentreOn(dialog, GetWindow(dialog, GW_OWNER));
        SetWindowTextW(dialog, Str(IDS_TWAIN_SCANNEDFILES).c_str());
        SetDlgItemTextW(dialog, IDC_RF_SHOWAGAIN, Str(IDS_TWAIN_SHOWAGAIN).c_str());
        // Starts ticked because Finish opens this dialog only while the preference is on.
        CheckDlgButton(dialog, IDC_RF_SHOWAGAIN, BST_CHECKED);
        SetDlgItemTextW(dialog, IDC_RF_FOLDER, d->folder.c_str());
        HWND list = GetDlgItem(dialog, IDC_RF_LIST);
        d->images = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 1, 1);
        ImageList_AddIcon(d->images, LoadIconW(nullptr, IDI_APPLICATION));
        ListView_SetImageList(list, d->images, LVSIL_SMALL);
        RECT client = {};
        GetClientRect(list, &client);
        LVCOLUMNW col = {};
        col.mask = LVCF_WIDTH;
        col.cx = client.right;
        ListView_InsertColumn(list, 0, &col);
        int row = 0;
        for (tACQUIREDFILE& e : *d->files) {
            const wchar_t* slash = wcsrchr(e.path, L'\\');
            // The label shows the file name without its folder.
            wcsncpy(e.shown, slash ? slash + 1 : e.path, MAX_PATH - 1);
            LVITEMW it = {};
            it.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
            it.iItem = row++;
            it.pszText = e.shown;
            // The row carries the address of its entry, which EntryOf reads back.
            it.lParam = reinterpret_cast<LPARAM>(&e);
            ListView_InsertItem(list, &it);
        }
        ListView_SetItemState(list, 0, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case IDC_RF_SHOWAGAIN:
            // Stored on the click itself, so it holds however the dialog is closed.
            g_Prefs.notifyTheUserOfTheAcquiredFilename = IsDlgButtonChecked(dialog, IDC_RF_SHOWAGAIN) == BST_CHECKED;
            return TRUE;
        case IDC_RF_RENAME: {
            HWND list = GetDlgItem(dialog, IDC_RF_LIST);
            // Prefers the selected row that has the focus, and otherwise takes the first selected
            // one.
            int item = ListView_GetNextItem(list, -1, LVNI_FOCUSED | LVNI_SELECTED);
            if (item < 0)
                item = ListView_GetNextItem(list, -1, LVNI_SELECTED);
            if (item >= 0) {
                SetFocus(list);
                ListView_EditLabel(list, item);
            }
            return TRUE;
        }
        case IDC_RF_DELETE: RemoveItems(dialog, false); return TRUE;
        case IDC_RF_DELETEALL: RemoveItems(dialog, true); return TRUE;
        case IDOK:
        // Both buttons end the dialog alike: Finish does not look at the answer and applies the
        // marks already made.
        case IDCANCEL: EndDialog(dialog, LOWORD(wp)); return TRUE;
        }
        break;
    case WM_NOTIFY: {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lp);
        if (hdr->idFrom == IDC_RF_LIST && hdr->code == LVN_ENDLABELEDITW) {
            const auto* info = reinterpret_cast<const NMLVDISPINFOW*>(lp);
            tACQUIREDFILE* e = EntryOf(hdr->hwndFrom, info->item.iItem);
            // The text is null when the user gave up the edit, and the old label then stays.
            if (!info->item.pszText || !e)
                return TRUE;
            const NKRESULT hr = TakeRename(d, e, info->item.pszText);
            if (NK_FAILED(hr)) {
                WindowHook_ErrorBox(g_Twain.parent, MB_ICONEXCLAMATION, 23, hr, info->item.pszText);
                // A dialog procedure's return value only says that the message was handled; the
                // answer to the list goes through DWLP_MSGRESULT. FALSE rejects the typed text.
                SetWindowLongPtrW(dialog, DWLP_MSGRESULT, FALSE);
                return TRUE;
            }
            // The accepted name may have gained an extension, so the label is set from the entry
            // and not from what was typed.
            ListView_SetItemText(hdr->hwndFrom, info->item.iItem, 0, e->shown);
            SetWindowLongPtrW(dialog, DWLP_MSGRESULT, FALSE);   // the text set above stands
            return TRUE;
        }
        break;
    }
    case WM_CLOSE: EndDialog(dialog, IDCANCEL); return TRUE;
    case WM_DESTROY:
        if (d && d->images) {
            // Detached first, because a list view can destroy its image list along with itself,
            // and this one is destroyed here.
            ListView_SetImageList(GetDlgItem(dialog, IDC_RF_LIST), nullptr, LVSIL_SMALL);
            ImageList_Destroy(d->images);
            d->images = nullptr;
        }
        break;
    }
    return FALSE;
}

NKRESULT CTwainPhoto::Finish()
{
    if (files.empty())
        return NK_S_OK;
    if (g_Prefs.notifyTheUserOfTheAcquiredFilename) {
        tSCANNEDDLG d = {&files, RecordFolder(), nullptr};
        DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_RECORDEDFILES), g_Twain.parent, ScannedProc,
                        reinterpret_cast<LPARAM>(&d));
    }
    // Runs from the end so that erasing an entry does not shift those still to be visited.
    for (size_t i = files.size(); i-- > 0;) {
        tACQUIREDFILE& e = files[i];
        if (e.remove) {
            // A file that is already gone counts as deleted; only one that is still there is a
            // failure.
            if (!DeleteFileW(e.path) && GetFileAttributesW(e.path) != INVALID_FILE_ATTRIBUTES)
                return NK_E_FAIL;
            files.erase(files.begin() + static_cast<ptrdiff_t>(i));
        } else if (e.rename) {
            if (!MoveFileW(e.path, e.newPath))
                return NK_E_FAIL;
            // The import below reads path, so it has to follow the move.
            wcscpy(e.path, e.newPath);
        }
    }
    std::vector<std::wstring> paths;
    for (const tACQUIREDFILE& e : files)
        paths.push_back(e.path);
    // The paths have been copied by now, so a second Finish would find nothing to do.
    files.clear();
    NKRESULT hr = NK_S_OK;
    if (!paths.empty()) {
        hr = MediaPoolWnd_ImportFiles(paths, 599, L"Get Photo");
        (void)MediaPoolWnd_Show(g_Twain.parent, 0);
    }
    if (g_Twain.parent)
        RedrawWindow(g_Twain.parent, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
    return hr;
}

struct tSELECTION {
    std::wstring device;
    // The reverse of the askUserToSelectSource preference; the command flips it when storing.
    int dontAsk;
};

INT_PTR CALLBACK SelectProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp)
{
    auto* s = reinterpret_cast<tSELECTION*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG: {
        s = reinterpret_cast<tSELECTION*>(lp);
        SetWindowLongPtrW(dialog, DWLP_USER, lp);
        CentreOn(dialog, GetWindow(dialog, GW_OWNER));
        CheckDlgButton(dialog, IDC_TWAIN_DONTASK, s->dontAsk ? BST_CHECKED : BST_UNCHECKED);
        HWND combo = GetDlgItem(dialog, IDC_TWAIN_DEVICE);
        SendMessageW(combo, CB_RESETCONTENT, 0, 0);
        std::vector<tTWIDENTITY> sources;
        NKRESULT hr = NK_S_OK;
        (void)ListIdentities(&sources, &hr);
        for (const tTWIDENTITY& id : sources)
            SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(id.productName).c_str()));
        tTWIDENTITY fallback = {};
        const std::wstring byDefault = NK_SUCCEEDED(GetDefaultSource(&fallback)) ? Wide(fallback.productName) : L"";
        // The source used last is preselected if it is still listed, then the manager's default,
        // and otherwise no row. Starting at -1 searches the whole list.
        LRESULT at = s->device.empty() ? CB_ERR
                                       : SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                      reinterpret_cast<LPARAM>(s->device.c_str()));
        if (at == CB_ERR && !byDefault.empty())
            at = SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                              reinterpret_cast<LPARAM>(byDefault.c_str()));
        SendMessageW(combo, CB_SETCURSEL, at == CB_ERR ? static_cast<WPARAM>(-1) : static_cast<WPARAM>(at), 0);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wp) == IDOK) {
            wchar_t text[MAX_PATH] = L"";
            GetDlgItemTextW(dialog, IDC_TWAIN_DEVICE, text, MAX_PATH);
            s->device = text;
            s->dontAsk = IsDlgButtonChecked(dialog, IDC_TWAIN_DONTASK) == BST_CHECKED;
            // 1 is the only answer the caller accepts as a choice; the other buttons and closing
            // the window give different values.
            EndDialog(dialog, 1);
            return TRUE;
        }
        if (LOWORD(wp) == IDCANCEL || LOWORD(wp) == IDYES || LOWORD(wp) == IDNO) {
            EndDialog(dialog, LOWORD(wp));
            return TRUE;
        }
        break;
    case WM_CLOSE: EndDialog(dialog, 0); return TRUE;
    }
    return FALSE;
}

} // namespace

// The name must match exactly, including case; a null name matches nothing and gives NK_S_FALSE. A
// non-null identity must have room for a whole tTWIDENTITY, which is what opening the source needs
// later.
NKRESULT Twain_SelectSourceByName(const wchar_t* name, void* identity)
{
    std::vector<tTWIDENTITY> sources;
    NKRESULT hr = NK_S_OK;
    if (!ListIdentities(&sources, &hr))
        return hr;
    for (const tTWIDENTITY& id : sources)
        if (name && Wide(id.productName) == name) {
            if (identity)
                memcpy(identity, &id, sizeof id);
            return NK_S_OK;
        }
    return NK_S_FALSE;
}

bool Twain_IsAcquiring()
{
    return g_Acquiring != nullptr;
}

// NK_S_FALSE covers the endings that need no further report: an acquisition already running, a
// cancelled choice, or a problem the user has just been told about.
NKRESULT Twain_GetPhotoCommand(HWND frame)
{
    if (g_Acquiring)
        return NK_S_FALSE;
    if (frame)
        g_Twain.parent = frame;
    (void)Twain_Load();
    std::vector<tTWIDENTITY> sources;
    // Starting from NK_S_FALSE sends a missing manager down the same path as an empty list.
    NKRESULT hr = NK_S_FALSE;
    if (g_Twain.entry)
        (void)ListIdentities(&sources, &hr);
    if (hr == NK_S_FALSE) {
        // Nothing to acquire from: said plainly rather than a command that does nothing.
        WindowHook_MsgBox(frame, MB_ICONEXCLAMATION | MB_OK, Str(IDS_POOL_NOTWAINSOURCE).c_str());
        return NK_S_FALSE;
    }
    if (NK_FAILED(hr))
        return hr;
    // A single source is not worth a question, and the user may have switched the question off.
    if (sources.size() > 1 && g_Prefs.askUserToSelectSource) {
        tSELECTION sel = {g_Prefs.twainSource, 0};
        const INT_PTR answer = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_TWAIN_SELECT), frame,
                                               SelectProc, reinterpret_cast<LPARAM>(&sel));
        if (answer != 1)
            return NK_S_FALSE;
        wcsncpy(g_Prefs.twainSource, sel.device.c_str(), 259);
        g_Prefs.twainSource[259] = 0;
        g_Prefs.askUserToSelectSource = sel.dontAsk ? 0 : 1;
    }
    auto photo = std::make_unique<CTwainPhoto>();
    hr = Twain_SelectSourceByName(g_Prefs.twainSource, &photo->source);
    // The remembered source may be gone or never have been chosen. The manager's default then
    // takes its place and is remembered, and it is looked up again to fill the connection's
    // identity.
    if (hr != NK_S_OK) {
        tTWIDENTITY fallback = {};
        if (NK_FAILED(GetDefaultSource(&fallback)))
            return NK_E_FAIL;
        const std::wstring name = Wide(fallback.productName);
        wcsncpy(g_Prefs.twainSource, name.c_str(), 259);
        g_Prefs.twainSource[259] = 0;
        hr = Twain_SelectSourceByName(g_Prefs.twainSource, &photo->source);
        if (hr != NK_S_OK)
            return NK_FAILED(hr) ? hr : NK_E_FAIL;
    }
    // The connection belongs to OpenSource from here on, and photo is empty.
    hr = OpenSource(std::move(photo));
    if (hr == NK_S_OK)
        (void)MediaPoolWnd_Show(frame, 0);
    if (NK_FAILED(hr)) {
        // A source without its device (a bridge with no camera) refuses to open: said plainly.
        WindowHook_MsgBox(frame, MB_ICONEXCLAMATION | MB_OK, Str(IDS_TWAIN_OPENFAILED).c_str());
        return NK_S_FALSE;
    }
    return hr;
}

void Twain_StopAcquiring()
{
    if (g_Acquiring) {
        g_Acquiring->stopped = true;
        // Closes at once and does not wait for the hook. Pictures already saved still go through
        // Finish, so its dialog may appear during this call.
        Close(g_Acquiring.get());
    }
}

// The list may be null when only the result matters. On failure or without sources it comes back
// empty.
NKRESULT Twain_ListSources(std::vector<std::string>* names)
{
    std::vector<tTWIDENTITY> sources;
    NKRESULT hr = NK_S_OK;
    (void)ListIdentities(&sources, &hr);
    if (names) {
        names->clear();
        for (const tTWIDENTITY& id : sources)
            names->emplace_back(id.productName);
    }
    return hr;
}
