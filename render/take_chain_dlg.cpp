// The take chain dialog (the chain window's take form) and the preview it plays through the chain.
#include "render/event_fx.h"

#include "include/event.h"
#include "include/media.h"
#include "include/take.h"
#include "media/media.h"
#include "plugins/fxchain/fx_chain.h"
#include "render/event_fx_graph.h"
#include "transport/transport.h"

namespace {

bool g_Looped = true;
CEventFxGraph* g_Graph = nullptr;
void (*g_Hook)(HWND, CEventFxGraph*) = nullptr;

void OnOpened(HWND dialog)
{
    if (g_Hook)
        g_Hook(dialog, g_Graph);
}

// Where the preview plays: the event's part of the media when it loops, else the whole media.
void PreviewRange(const tEVENT* event, int64_t* start, int64_t* end)
{
    const tTAKE* take = event->pActiveTake;
    *start = take->nOffset < 0 ? 0 : take->nOffset;
    if (g_Looped) {
        *end = *start + event->nLength;
        return;
    }
    const tMEDIASTREAM* audio = take->pMedia ? Media_FindStream(take->pMedia, MEDIASTREAM_AUDIO) : nullptr;
    *end = take->nLength >= 0 ? *start + take->nLength : audio ? audio->tLength : *start + event->nLength;
}

} // namespace

NKRESULT EventFxPreview_Start(tEVENT* event, CEventFxGraph* graph)
{
    if (!event || !event->pActiveTake)
        return NK_E_FAIL;
    if (graph && !graph->IsOnPreview())
        (void)graph->AttachToPreview();
    int64_t start = 0, end = 0;
    PreviewRange(event, &start, &end);
    tPREVIEWREQUEST r = {};
    r.pTake = event->pActiveTake;
    r.nLoopStart = start;
    r.nLoopLength = end - start;
    r.bLoop = g_Looped ? 1 : 0;
    r.dRate = 1.0;
    r.pEvent = g_Looped ? event : nullptr;
    return Transport_StartPreview(&r);
}

void EventFxPreview_End(CEventFxGraph*)
{
    if (Transport_IsPreviewPlaying())
        (void)Transport_EndPreview(0);
}

NKRESULT EventFxPreview_Seek(tEVENT* event, CEventFxGraph*)
{
    if (!event || !event->pActiveTake)
        return NK_E_FAIL;
    int64_t start = 0, end = 0;
    PreviewRange(event, &start, &end);
    return Transport_SeekPreviewAndVideo(-1, end, start, end - start, g_Looped ? 1 : 0);
}

bool EventFxPreview_IsLooped()
{
    return g_Looped;
}

void EventFxPreview_SetLooped(bool looped)
{
    g_Looped = looped;
}

int EventFx_ShowTakeChainDialog(HWND owner, tEVENT* event, CEventFxGraph* graph)
{
    // Once at a time: asking again ends the open one.
    if (FxChainDlg_GetTakeWindow()) {
        FxChainDlg_EndTake(2);
        return TAKECHAIN_CANCEL;
    }
    if (!event || !graph)
        return TAKECHAIN_CANCEL;
    // The preview strip plays through the chain being edited.
    (void)graph->AttachToPreview();
    g_Graph = graph;
    FxChainDlg_SetTakeOpenedHook(OnOpened);
    const int r = FxChainDlg_RunForTake(owner, event, graph, 0, 0);
    FxChainDlg_SetTakeOpenedHook(nullptr);
    g_Graph = nullptr;
    graph->DetachFromPreview();
    // OK renders under the automatic name; OK with Ctrl asks for the file.
    return r == 1 ? TAKECHAIN_APPLY : r == 3 ? TAKECHAIN_APPLYASK : TAKECHAIN_CANCEL;
}

HWND EventFx_GetTakeChainDialog()
{
    return FxChainDlg_GetTakeWindow();
}

void EventFx_SetTakeChainDialogHook(void (*hook)(HWND dialog, CEventFxGraph* graph))
{
    g_Hook = hook;
}
