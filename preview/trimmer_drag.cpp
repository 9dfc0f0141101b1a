// The Trimmer's drags: its selection dragged out onto the timeline (or any tool window) through the
// frame's drop site, and files dragged onto it, shown as frames over the rows and opened in it.
#include "preview/trimmer_internal.h"

#include <algorithm>

#include "framework/helpers.h"
#include "include/media.h"
#include "include/track.h"
#include "media/media.h"
#include "media/open_list.h"
#include "nklist.h"
#include "nkui.h"
#include "resources/command_ids.h"
#include "resources/preview_res.h"
#include "timeline/timeline.h"
#include "timeline/window_hooks.h"

UINT (*g_TrimmerDropMenuHook)(HMENU popup) = nullptr;

namespace {

// Kind bits (bit k - 1 for open-list kind k) of media the Trimmer shows and of a project.
constexpr uint32_t kAudioBits = 0x04, kVideoBits = 0x08, kAudioVideoBits = 0x10, kProjectBits = 0x20;
// The cursors of a drop: the frame's own and the refusing one.
constexpr LRESULT kCursorDrop = 15, kCursorNo = 32648;

POINT ToScreen(tTRIMMER* t, POINT client)
{
    if (t->viewWindow)
        ClientToScreen(t->viewWindow, &client);
    return client;
}

// The stream mask of the selected rows: each row's first stream of its type in the media's list.
uint32_t SelectedStreamMask(tTRIMMER* t)
{
    uint32_t mask = 0;
    if (const tTRACK* v = Trimmer_VideoRow(t); v && (v->dwFlags & TRIMROW_SELECTED))
        if (const tMEDIASTREAM* s = Media_FindStream(t->media, MEDIASTREAM_VIDEO))
            mask |= 1u << (s->nStreamNumber & 31);
    if (const tTRACK* a = Trimmer_AudioRow(t); a && (a->dwFlags & TRIMROW_SELECTED))
        if (const tMEDIASTREAM* s = Media_FindStream(t->media, MEDIASTREAM_AUDIO))
            mask |= 1u << (s->nStreamNumber & 31);
    return mask;
}

void EndDrag(tTRIMMER* t)
{
    OpenList_Destroy(t->dragList);
    t->dragList = nullptr;
    t->rightDrag = false;
}

} // namespace

void Trimmer_BeginDragOut(tTRIMMER* t)
{
    if (!t->media)
        return;
    EndDrag(t);
    const uint32_t mask = SelectedStreamMask(t);
    if (!mask)
        return;
    int64_t start = 0, length = 0;
    TrackView_GetSelectionRange(&t->view, &start, &length);
    if (length <= 0)
        start = 0, length = -1;   // no selection: the whole media
    tNKLIST* list = nullptr;
    if (NK_FAILED(OpenList_AddEntry(&list, t->media->szPath, mask, start, length, 0, OPENLIST_NODATA, 0, 0)) ||
        !OpenList_GetCount(list)) {
        OpenList_Destroy(list);
        return;
    }
    t->dragList = list;
    // The frame is told the drag comes from the Trimmer's slot, so a drop back onto it opens nothing.
    if (!WindowHook_DropSiteDragEnter(list, 2))
        EndDrag(t);
}

void Trimmer_DragOver(tTRIMMER* t, POINT client)
{
    if (!t->dragList)
        return;
    const POINT screen = ToScreen(t, client);
    const LRESULT cursor = WindowHook_DropSiteDragOver(t->dragList, screen.x, screen.y);
    HCURSOR shape = cursor == kCursorNo ? Wnd_SystemCursor(IDC_NO) : NkGetUICursor(static_cast<int>(cursor));
    if (shape && shape != GetCursor())
        SetCursor(shape);
}

void Trimmer_DragDrop(tTRIMMER* t, POINT client, bool right, bool cancel)
{
    if (!t->dragList)
        return;
    tNKLIST* list = t->dragList;
    t->dragList = nullptr;   // the target may open windows while it takes the drop
    if (cancel) {
        WindowHook_DropSiteDragLeave();
    } else {
        const POINT screen = ToScreen(t, client);
        (void)WindowHook_DropSiteDrop(list, screen.x, screen.y, right ? 1 : 0);
        WindowHook_DropSiteDragLeave();
    }
    OpenList_Destroy(list);
    t->rightDrag = false;
    SetCursor(Wnd_SystemCursor(IDC_ARROW));
}

void Trimmer_DrawDropGhosts(tTRIMMER* t, tNKLIST* list)
{
    tTRACKVIEW* v = &t->view;
    const RECT area = v->panes[TVP_TRACKAREA]->rect;
    const int n = OpenList_GetCount(list);
    std::vector<RECT> frames;
    if (n > 0 && area.bottom > area.top) {
        // The area's height shared among the files (a remainder below 4 pixels to the first).
        const int height = area.bottom - area.top;
        int top = area.top;
        for (int i = 0; i < n; ++i) {
            const tOPENLISTENTRY* e = OpenList_GetEntry(list, i);
            const int h = height / n + (i == 0 && height % n < 4 ? height % n : 0);
            const int64_t length = e && e->tLength > 0 ? e->tLength : v->visibleSpan;
            RECT r = {TrackView_TimeToX(v, 0), top + 2, TrackView_TimeToX(v, length), top + h - 2};
            r.left = std::max<LONG>(r.left, area.left);
            r.right = std::min<LONG>(std::max(r.right, r.left + 1), area.right);
            if (r.bottom > r.top)
                frames.push_back(r);
            top += h;
        }
    }
    if (frames.size() == t->ghosts.size() &&
        std::equal(frames.begin(), frames.end(), t->ghosts.begin(), [](const RECT& a, const RECT& b) {
            return EqualRect(&a, &b) != 0;
        }))
        return;
    t->ghosts = std::move(frames);
    v->ghostRects = t->ghosts.empty() ? nullptr : t->ghosts.data();
    v->ghostCount = static_cast<int>(t->ghosts.size());
    v->ghostKinds = nullptr;
    v->backBufferValid = 0;
    TrackView_InvalidateParts(v, TVPART_MARKERBARS);
}

void Trimmer_EraseDropGhosts(tTRIMMER* t)
{
    if (t->ghosts.empty() && !t->view.ghostRects)
        return;
    t->ghosts.clear();
    t->view.ghostRects = nullptr;
    t->view.ghostCount = 0;
    t->view.backBufferValid = 0;
    TrackView_InvalidateParts(&t->view, TVPART_MARKERBARS);
}

LRESULT Trimmer_OnDrop(tTRIMMER* t, tNKLIST* list, int x, int y, int phase)
{
    // Phases as the frame's drop site numbers them: 0 over, 1 left, 2 dropped, 3 dropped with the
    // right button.
    if (phase == 1) {
        Trimmer_EraseDropGhosts(t);
        return 0;
    }
    if (!list)
        return kCursorNo;
    const bool own = list == t->dragList;
    if (phase == 0) {
        if (own)
            return kCursorDrop;
        uint32_t bits = 0;
        (void)OpenList_Classify(list, 1, &bits, 1);
        const bool media = (bits & (kAudioBits | kVideoBits | kAudioVideoBits | kProjectBits)) != 0 &&
                           (bits & (kAudioBits | kVideoBits | kAudioVideoBits | kProjectBits)) != kProjectBits;
        if (!media || !OpenList_GetCount(list)) {
            Trimmer_EraseDropGhosts(t);
            return kCursorNo;
        }
        Trimmer_DrawDropGhosts(t, list);
        return kCursorDrop;
    }
    if (phase != 2 && phase != 3)
        return 0;
    Trimmer_EraseDropGhosts(t);
    // The Trimmer's own selection dropped back onto it, or plug-ins from a chooser, open nothing.
    const tOPENLISTENTRY* first = OpenList_GetCount(list) > 0 ? OpenList_GetEntry(list, 0) : nullptr;
    if (own || !first || first->nKind == OPENKIND_PLUGIN)
        return 1;
    if (phase == 3) {
        HMENU menu = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDM_TRIMMER_DROP));
        UINT chosen = 0;
        if (menu) {
            HMENU popup = GetSubMenu(menu, 1);
            chosen = g_TrimmerDropMenuHook ? g_TrimmerDropMenuHook(popup)
                                           : static_cast<UINT>(TrackPopupMenu(popup, TPM_RETURNCMD | TPM_RIGHTBUTTON, x,
                                                                              y, 0, t->viewWindow ? t->viewWindow : t->hwnd,
                                                                              nullptr));
            DestroyMenu(menu);
        }
        if (chosen == 0 || chosen == IDCANCEL)
            return 1;
    }
    (void)Trimmer_OpenMediaList(list, 1);
    return 1;
}
