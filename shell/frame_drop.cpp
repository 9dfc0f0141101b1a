// The frame's drop site and its OLE drop target. A drag is classified once when it enters; over a
// tool window its drop operation answers the cursor; a drop opens the first document through the
// frame and hands what is left to the tool window under the cursor.
#include "shell/frame_drop.h"

#include <shellapi.h>
#include <shlobj.h>
#include <string.h>
#include <wchar.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "framework/helpers.h"
#include "media/open_list.h"
#include "nkerror.h"
#include "resources/frame_res.h"
#include "shell/file_commands.h"
#include "shell/mainframe.h"
#include "shell/mainframe_dock.h"
#include "shell/mainframe_glue.h"
#include "shell/shell.h"

namespace {

// The kinds from OPENKIND_EDL_OWN through OPENKIND_ZIP are taken as one unbroken run, so a kind
// numbered between them counts as a document too.
bool IsDocumentKind(int32_t kind)
{
    return kind == OPENKIND_PROJECT || (kind >= OPENKIND_EDL_OWN && kind <= OPENKIND_ZIP);
}

// The tool window under a screen point; the frame window itself is none.
// The files the last drag's classification took out because nothing here reads them.
std::vector<std::wstring> s_Unreadable;

// Copies the paths as strings, because DropSite_DragEnter compares them after classification has
// already taken entries out of the list.
std::vector<std::wstring> PathsOf(const tNKLIST* list)
{
    std::vector<std::wstring> paths;
    for (int32_t i = 0; i < OpenList_GetCount(list); ++i)
        if (const tOPENLISTENTRY* e = OpenList_GetEntry(list, i))
            paths.push_back(e->szPath);
    return paths;
}

// One box names every file of the drop that could not be read (the tool window adds its own).
void ReportUnreadable(tMAINFRAME* frame)
{
    for (const std::wstring& path : s_Unreadable)
        NkErrorHandler_DetailsAddString(NK_E_OPENFAILED, L"%s", path.c_str());
    // Emptied once handed over, so the same names are not added again by a later report.
    s_Unreadable.clear();
    (void)frame;
}

void ShowUnreadable(tMAINFRAME* frame)
{
    // With no details collected there is no box. The count covers whatever was added since the
    // last NkErrorHandler_DetailsInit, not just the names from s_Unreadable.
    if (NkErrorHandler_DetailsGetCount() > 0)
        Frame_ErrorBox(frame ? frame->hwnd : nullptr, MB_ICONWARNING, 22, NK_E_OPENFAILED,
                       L"These files cannot be read and were not added:", 0);
}

// The frame's own window at a screen point. The drop reaches the frame only where the frame shows,
// so a window of another program that the system reports there is looked through.
HWND FrameWindowAt(HWND frameWindow, POINT pt)
{
    HWND window = Wnd_OwnWindowFromPoint(pt);
    // The root-owner test admits floating windows, which are not children of the frame but are
    // owned by it.
    if (window && (window == frameWindow || IsChild(frameWindow, window)
                   || GetAncestor(window, GA_ROOTOWNER) == frameWindow))
        return window;
    return Wnd_DeepestChildAt(frameWindow, pt);
}

tDOCKITEM* ToolAt(tMAINFRAME* frame, int x, int y)
{
    POINT pt = {x, y};
    HWND window = FrameWindowAt(frame->hwnd, pt);
    // The frame's bare surface answers null, the same as a point where no window was found.
    if (!window || window == frame->hwnd)
        return nullptr;
    return MainFrame_FindDockItemByWindow(window);
}

void LeaveItem(tMAINFRAME* frame, tNKLIST* list, int x, int y)
{
    // Takes the item out of the frame before calling it, so a nested call finds no current item
    // and the item hears DROP_LEAVE once. The list is null when the drag just moves on, and is the
    // dropped list when DropSite_Drop calls.
    tDOCKITEM* item = frame->dropItem;
    frame->dropItem = nullptr;
    if (item && item->ops && item->ops->drop)
        item->ops->drop(item, list, x, y, DROP_LEAVE);
}

// Opens the first document of the list and takes it out.
NKRESULT OpenFirstDocument(tNKLIST* list)
{
    for (int32_t i = 0; i < OpenList_GetCount(list); ++i) {
        tOPENLISTENTRY* e = OpenList_GetEntry(list, i);
        if (!e || !IsDocumentKind(e->nKind))
            continue;
        // Cmd_OpenFileList works on a whole list, so the document gets a list of its own,
        // destroyed below whether or not opening worked.
        tNKLIST* one = nullptr;
        NKRESULT hr = Cmd_AddToOpenList(&one, e->szPath);
        // The path is copied before the entry is deleted, since the failure report still needs it
        // and e must not be used after that.
        wchar_t path[MAX_PATH];
        wcsncpy(path, e->szPath, MAX_PATH - 1);
        path[MAX_PATH - 1] = 0;
        // Removed before the result is known: a document that fails to open is not passed on to a
        // tool window or opened a second time with the rest.
        NkList_DeleteList(list, i, 1, 1);
        if (NK_SUCCEEDED(hr))
            hr = Cmd_OpenFileList(one);
        OpenList_Destroy(one);
        return Cmd_ReportFailure(hr, FILECTX_OPEN, path);
    }
    // A list without documents is a success, and its entries stay in place for the caller to
    // route.
    return NK_S_OK;
}

// Carries one drag from DragEnter through DragOver to DragLeave or Drop. m_data is a counted
// reference held for the length of the drag. m_list holds the classified files, and a null m_list
// while m_data is set means the drag was refused or carried no files.
class CFrameDropTarget final : public IDropTarget {
public:
    explicit CFrameDropTarget(tMAINFRAME* frame) : m_frame(frame) {}
    ~CFrameDropTarget()
    {
        if (m_data)
            m_data->Release();
        OpenList_Destroy(m_list);
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid != IID_IDropTarget && iid != IID_IUnknown)
            return E_NOINTERFACE;
        *out = static_cast<IDropTarget*>(this);
        AddRef();
        return S_OK;
    }
    // The frame owns the object: counting never lets it go.
    ULONG STDMETHODCALLTYPE AddRef() override
    {
        LONG n = InterlockedIncrement(&m_refs);
        return n < 2 ? 2 : static_cast<ULONG>(n);
    }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The answer is never below 1: from a count of 1 the field drops to 0 but the caller still
        // reads 1. Deletion is left to FrameDropTarget_Destroy.
        LONG n = InterlockedDecrement(&m_refs);
        return n < 1 ? 1 : static_cast<ULONG>(n);
    }

    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD, POINTL pt, DWORD* effect) override
    {
        if (!data)
            return E_INVALIDARG;
        // The new object is referenced before the old one is released, so entering twice with the
        // same object cannot free it in between.
        data->AddRef();
        if (m_data)
            m_data->Release();
        m_data = data;
        OpenList_Destroy(m_list);
        m_list = nullptr;
        HRESULT hr = S_OK;
        FORMATETC format = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium = {};
        if (SUCCEEDED(data->GetData(&format, &medium))) {
            if (medium.tymed == TYMED_HGLOBAL && NK_FAILED(DropSite_ReadHDrop(&m_list, medium.hGlobal)))
                hr = E_OUTOFMEMORY;
            // The receiver of GetData owns the medium, so it is released here whether or not
            // reading the names worked.
            ReleaseStgMedium(&medium);
        }
        // A source slot of -1 marks a drag that began in no tool window, so DropSite_Drop lets the
        // frame open a document wherever it lands.
        bool accepted = m_list && DropSite_DragEnter(m_frame, m_list, -1);
        // A refused drag keeps its data object but loses its list, and that is how DragOver and
        // Drop recognize the refusal later.
        if (!accepted) {
            OpenList_Destroy(m_list);
            m_list = nullptr;
        }
        if (effect)
            *effect = accepted ? DROPEFFECT_COPY : DROPEFFECT_NONE;
        (void)pt;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL pt, DWORD* effect) override
    {
        if (!m_data)
            return E_INVALIDARG;
        DWORD answer = DROPEFFECT_NONE;
        // The tool window's cursor value is reduced to two answers here: DROPCURSOR_NO gives no
        // drop, and any other value, DROPCURSOR_FRAME included, gives copy.
        if (m_list && DropSite_DragOver(m_frame, m_list, pt.x, pt.y) != DROPCURSOR_NO)
            answer = DROPEFFECT_COPY;
        if (effect)
            *effect = answer;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override
    {
        // Without a list the drag never got past DropSite_DragEnter, or Drop has already taken the
        // list, so the drop site is not told to leave.
        if (m_list) {
            DropSite_DragLeave(m_frame);
            OpenList_Destroy(m_list);
            m_list = nullptr;
        }
        if (m_data) {
            m_data->Release();
            m_data = nullptr;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override
    {
        // A drop with a different object than the one that entered ends the old drag first; the
        // next step then enters the new one.
        if (m_data && data != m_data)
            DragLeave();
        if (!m_data) {
            HRESULT hr = DragEnter(data, keys, pt, effect);
            if (!m_data) {
                DragLeave();
                return hr;
            }
        }
        if (!m_list)
            DropSite_ReportRefused(m_frame);
        if (m_list) {
            // The list may be handed on: it is the drop's until the drop ends.
            tNKLIST* list = m_list;
            // Detached from the member first, so a DragLeave or DragEnter arriving while the drop
            // runs cannot destroy the list in use.
            m_list = nullptr;
            DropSite_Drop(m_frame, list, pt.x, pt.y, (keys & MK_RBUTTON) ? 1 : 0);
            OpenList_Destroy(list);
        }
        // m_list is null by now, so this just releases the data object.
        DragLeave();
        return S_OK;
    }

private:
    LONG m_refs = 1;
    tMAINFRAME* m_frame;
    IDataObject* m_data = nullptr;
    tNKLIST* m_list = nullptr;
};

} // namespace

int DropSite_DragEnter(tMAINFRAME* frame, tNKLIST* list, int sourceSlot)
{
    if (!frame || !list)
        return 0;
    uint32_t bits = 0;
    // The names missing after classification are the unreadable ones: with a.wav and b.xyz before
    // and only a.wav after, b.xyz is kept for the report. Paths are compared exactly, so a path
    // listed twice is reported only when both entries are gone.
    const std::vector<std::wstring> before = PathsOf(list);
    OpenList_Classify(list, 1, &bits, 1);
    const std::vector<std::wstring> after = PathsOf(list);
    s_Unreadable.clear();
    for (const std::wstring& path : before)
        if (std::find(after.begin(), after.end(), path) == after.end())
            s_Unreadable.push_back(path);
    // The classification gives bit (kind - 1); the masks are by kind.
    uint32_t kinds = bits << 1;
    // Kind 3 arrives as bits 4 and becomes 8, which lies in both masks, so tool windows are asked.
    // Kind 1 becomes 2, which lies in DROP_ACCEPTED alone, so dropFrameOnly is set to 1.
    if (!(kinds & DROP_ACCEPTED) || !OpenList_GetCount(list))
        return 0;
    frame->dropFrameOnly = (kinds & DROP_FORTOOLWINDOWS) ? 0 : 1;
    frame->dragSourceSlot = sourceSlot;
    return 1;
}

LRESULT DropSite_DragOver(tMAINFRAME* frame, tNKLIST* list, int x, int y)
{
    if (!frame)
        return DROPCURSOR_NO;
    // For files that concern the frame alone no tool window is looked up, and an item still
    // entered is told to leave below.
    tDOCKITEM* item = frame->dropFrameOnly ? nullptr : ToolAt(frame, x, y);
    if (frame->dropItem != item)
        LeaveItem(frame, nullptr, x, y);
    if (!item)
        return frame->dropFrameOnly ? DROPCURSOR_FRAME : DROPCURSOR_NO;
    if (!item->ops || !item->ops->drop)
        return DROPCURSOR_NO;
    // The item is remembered only after it has been asked, so DROP_LEAVE goes just to items that
    // have an operation and were given DROP_OVER.
    LRESULT cursor = item->ops->drop(item, list, x, y, DROP_OVER);
    frame->dropItem = item;
    return cursor;
}

void DropSite_DragLeave(tMAINFRAME* frame)
{
    if (!frame)
        return;
    LeaveItem(frame, nullptr, -1, -1);
    frame->dragSourceSlot = 0;
}

NKRESULT DropSite_Drop(tMAINFRAME* frame, tNKLIST* list, int x, int y, int rightButton)
{
    if (!frame || !list)
        return NK_E_POINTER;
    // Looked up afresh rather than taken from dropItem, since a WM_DROPFILES drop arrives without
    // any DragOver before it.
    tDOCKITEM* item = ToolAt(frame, x, y);
    if (frame->dropItem != item)
        LeaveItem(frame, list, x, y);
    // Starts the details empty, so the box at the end speaks of this drop alone.
    NkErrorHandler_DetailsInit();
    ReportUnreadable(frame);
    // The destructor shows the box on each return below, after the tool window has had its chance
    // to add names. Calling ShowUnreadable directly here would miss those.
    struct tSHOW {
        tMAINFRAME* frame;
        ~tSHOW() { ShowUnreadable(frame); }
    } show{frame};
    NKRESULT result = NK_S_OK;
    // Files dragged out of a tool window and dropped back on it are not opened as documents; the
    // whole list goes to that window.
    if (!item || static_cast<int>(item->slot) != frame->dragSourceSlot)
        result = OpenFirstDocument(list);
    if (!OpenList_GetCount(list))
        return result;
    if (item && !frame->dropFrameOnly && item->ops && item->ops->drop) {
        item->ops->drop(item, list, x, y, rightButton ? DROP_DROPRIGHT : DROP_DROP);
        return result;
    }
    // No tool window takes the rest: media join the current project's pool.
    const tOPENLISTENTRY* e = OpenList_GetEntry(list, 0);
    wchar_t path[MAX_PATH];
    wcsncpy(path, e ? e->szPath : L"", MAX_PATH - 1);
    path[MAX_PATH - 1] = 0;
    NKRESULT rest = Cmd_ReportFailure(Cmd_OpenFileList(list), FILECTX_OPEN, path);
    // A failure of the first document outranks the result for the rest.
    return NK_FAILED(result) ? result : rest;
}

void DropSite_ReportRefused(tMAINFRAME* frame)
{
    if (s_Unreadable.empty())
        return;
    NkErrorHandler_DetailsInit();
    ReportUnreadable(frame);
    ShowUnreadable(frame);
}

NKRESULT DropSite_ReadHDrop(tNKLIST** list, HGLOBAL drop)
{
    const DROPFILES* block = drop ? static_cast<const DROPFILES*>(GlobalLock(drop)) : nullptr;
    if (!block)
        return NK_E_UNEXPECTED;
    SIZE_T size = GlobalSize(drop);
    // NK_S_FALSE remains the answer when the block holds no name that could be added.
    NKRESULT result = NK_S_FALSE;
    // The names are read only inside the block, however its offset and names were made.
    if (block->pFiles >= sizeof(DROPFILES) && block->pFiles < size) {
        const uint8_t* base = reinterpret_cast<const uint8_t*>(block);
        if (block->fWide) {
            const wchar_t* p = reinterpret_cast<const wchar_t*>(base + block->pFiles);
            // An odd size is rounded down to whole characters: 101 bytes are read as 100.
            const wchar_t* end = reinterpret_cast<const wchar_t*>(base + (size & ~static_cast<SIZE_T>(1)));
            // An empty name ends the list, as the format closes with a double null.
            while (p < end && *p) {
                size_t n = wcsnlen(p, static_cast<size_t>(end - p));
                // A name that reaches the end of the block without its terminator is dropped, and
                // reading stops.
                if (p + n >= end)
                    break;
                // A name of MAX_PATH characters or more is passed over, and the names after it are
                // still read.
                if (n < MAX_PATH) {
                    result = Cmd_AddToOpenList(list, p);
                    if (NK_FAILED(result))
                        break;
                }
                p += n + 1;
            }
        } else {
            const char* p = reinterpret_cast<const char*>(base + block->pFiles);
            const char* end = reinterpret_cast<const char*>(base + size);
            while (p < end && *p) {
                size_t n = strnlen(p, static_cast<size_t>(end - p));
                if (p + n >= end)
                    break;
                wchar_t name[MAX_PATH];
                // The length is given explicitly, so no terminator is written. One place is kept
                // free for the null added below, and a name that does not fit yields 0 and is
                // skipped.
                int chars = MultiByteToWideChar(CP_ACP, 0, p, static_cast<int>(n), name, MAX_PATH - 1);
                if (chars > 0) {
                    name[chars] = 0;
                    result = Cmd_AddToOpenList(list, name);
                    if (NK_FAILED(result))
                        break;
                }
                p += n + 1;
            }
        }
    }
    GlobalUnlock(drop);
    return result;
}

IDropTarget* FrameDropTarget_Create(tMAINFRAME* frame)
{
    return new (std::nothrow) CFrameDropTarget(frame);
}

void FrameDropTarget_Destroy(IDropTarget* target)
{
    // The cast matters: IDropTarget has no virtual destructor, so deleting through it would not
    // run the one that releases the data object and the list.
    delete static_cast<CFrameDropTarget*>(target);
}

void MainFrame_OnDropFiles(HWND frameWindow, HDROP drop)
{
    HCURSOR cursor = SetCursor(Wnd_SystemCursor(IDC_WAIT));
    tNKLIST* list = nullptr;
    DropSite_ReadHDrop(&list, reinterpret_cast<HGLOBAL>(drop));
    POINT pt = {};
    // The point and the names must both be read before DragFinish frees the block.
    DragQueryPoint(drop, &pt);
    DragFinish(drop);
    tMAINFRAME* frame = g_MainFrame;
    tMAINFRAME none = {};
    if (!frame) {
        // Without a frame record (a host that drops on its own), the frame opens what it can alone.
        none.dragSourceSlot = -1;
        frame = &none;
    }
    if (OpenList_GetCount(list)) {
        if (frameWindow) {
            SetForegroundWindow(frameWindow);
            // DragQueryPoint answers in client coordinates, while the drop site looks windows up
            // by screen point.
            ClientToScreen(frameWindow, &pt);
        }
        if (DropSite_DragEnter(frame, list, -1)) {
            DropSite_Drop(frame, list, pt.x, pt.y, 0);
        } else {
            wchar_t text[300];
            Frame_FormatString(text, 300, IDS_DROP_NONE);
            Frame_MsgBox(frameWindow, MB_ICONEXCLAMATION | MB_OK, text);
        }
    }
    OpenList_Destroy(list);
    SetCursor(cursor);
}
