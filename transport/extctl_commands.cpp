// The command table of control surfaces: named commands in twelve groups that a driver walks and
// runs. Window commands are posted to their window, handlers run on the user-interface thread from
// message 1563, so a command never runs on the driver's thread.
#include "transport/extctl.h"

#include <objbase.h>

#include <string.h>
#include <wchar.h>

#include "model/app_state.h"
#include "transport/transport.h"
#include "transport/transport_hooks.h"

namespace {

typedef NKRESULT (*PFNCMDHANDLER)(tPROJECT* project, uint32_t value);

struct tCMDROW {
    int32_t id;
    const wchar_t* name;
    int32_t message;         // WM_COMMAND, or -1 when the handler runs
    int32_t wParam;
    PFNCMDHANDLER handler;
};

// The copy a handler request carries (the value in place of the window command).
struct tCMDREQUEST {
    tCMDROW row;
    uint32_t value;
};

enum : int32_t { kWindowFrame = -2, kWindowByTarget = 0 };

struct tCMDGROUP {
    int32_t id;
    const wchar_t* name;
    int32_t window;
    int32_t target;          // 4 the Video Preview, 99 the main timeline
    const tCMDROW* rows;
    int32_t count;
};

NKRESULT View(int32_t op)
{
    const tEXTCTLHOOKS& h = ExtCtl_GetHooks();
    return h.pfnViewTransport ? h.pfnViewTransport(op) : 0;
}

NKRESULT Play(tPROJECT*, uint32_t)
{
    return Transport_IsRecording() ? 0 : View(EXTCTLVIEW_PLAY);
}

NKRESULT Stop(tPROJECT*, uint32_t)
{
    if (Transport_IsRecording())
        return View(EXTCTLVIEW_STOPRECORD);
    return Transport_IsPlaying() ? View(EXTCTLVIEW_STOP) : 0;
}

NKRESULT Pause(tPROJECT*, uint32_t)
{
    if (Transport_IsRecording())
        return 0;
    return View(Transport_IsPlaying() ? EXTCTLVIEW_PAUSE : EXTCTLVIEW_PLAY);
}

NKRESULT TogglePlay(tPROJECT*, uint32_t)
{
    if (Transport_IsRecording())
        return 0;
    return View(Transport_IsPlaying() ? EXTCTLVIEW_STOP : EXTCTLVIEW_PLAY);
}

NKRESULT Record(tPROJECT*, uint32_t)
{
    return View(EXTCTLVIEW_RECORD);
}

NKRESULT ToggleRecord(tPROJECT*, uint32_t)
{
    return View(Transport_IsRecording() ? EXTCTLVIEW_STOPRECORD : EXTCTLVIEW_RECORD);
}

NKRESULT ToggleLoop(tPROJECT*, uint32_t)
{
    return View(EXTCTLVIEW_TOGGLELOOP);
}

NKRESULT Nothing(tPROJECT*, uint32_t)
{
    return 0;
}

#include "transport/extctl_command_rows.inc"

// Winding, shuttle and scrub are not offered until the jog requests exist.
const tCMDROW kTransport[] = {
    {1, L"Transport.Play", -1, -1, Play},
    {2, L"Transport.Stop", -1, -1, Stop},
    {3, L"Transport.Pause", -1, -1, Pause},
    {4, L"Transport.TogglePlay", -1, -1, TogglePlay},
    {5, L"Transport.Rec", -1, -1, Record},
    {6, L"Transport.ToggleRec", -1, -1, ToggleRecord},
    {16, L"Transport.ToggleLoop", -1, -1, ToggleLoop},
};

const tCMDROW kGeneral[] = {
    {1, L"General.Host.Cancel", -1, -1, Nothing},
    {2, L"General.Host.OK", -1, -1, Nothing},
    {3, L"General.Host.Enter", -1, -1, Nothing},
};

#define ROWS(a) a, static_cast<int32_t>(sizeof(a) / sizeof(a[0]))
const tCMDGROUP kGroups[] = {
    {3, L"Project", kWindowFrame, -1, ROWS(kProject)},
    {4, L"File", kWindowFrame, -1, ROWS(kFile)},
    {5, L"Edit", kWindowFrame, -1, nullptr, 0},
    {6, L"View", kWindowFrame, -1, ROWS(kView)},
    {7, L"Insert", kWindowFrame, -1, nullptr, 0},
    {8, L"Tools", kWindowFrame, -1, ROWS(kTools)},
    {9, L"Options", kWindowFrame, -1, ROWS(kOptions)},
    {1, L"Transport", kWindowByTarget, -1, ROWS(kTransport)},
    {2, L"Track View", kWindowByTarget, 99, nullptr, 0},
    {13, L"Mixer", kWindowFrame, 98, ROWS(kMixer)},
    {16, L"VideoPreview", kWindowByTarget, 4, ROWS(kVideoPreview)},
    {22, L"General", kWindowFrame, -1, ROWS(kGeneral)},
};
#undef ROWS
constexpr int32_t kGroupCount = static_cast<int32_t>(sizeof(kGroups) / sizeof(kGroups[0]));

wchar_t* CopyName(const wchar_t* text)
{
    const size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
    auto* out = static_cast<wchar_t*>(CoTaskMemAlloc(bytes));
    if (out)
        memcpy(out, text, bytes);
    return out;
}

void GroupInfo(int32_t g, tEXTCTLCMDINFO* info, uint32_t flags)
{
    info->nId = kGroups[g - 1].id;
    info->nReserved = 0;
    info->nCount = kGroups[g - 1].count;
    info->pszName = (flags & 1) ? CopyName(kGroups[g - 1].name) : nullptr;
}

void CommandInfo(int32_t g, int32_t c, tEXTCTLCMDINFO* info, uint32_t flags)
{
    const tCMDROW& r = kGroups[g - 1].rows[c - 1];
    info->nId = r.id;
    info->nReserved = 0;
    info->nCount = 0;
    info->pszName = (flags & 1) ? CopyName(r.name) : nullptr;
}

bool GroupOk(int32_t g)
{
    return g >= 1 && g <= kGroupCount;
}

HWND WindowOf(const tCMDGROUP& g)
{
    const tTRANSPORTHOOKS* th = Transport_GetHooks();
    if (g.window == kWindowFrame)
        return th && th->pfnFrameWindow ? th->pfnFrameWindow() : nullptr;
    if (g.window != kWindowByTarget)
        return reinterpret_cast<HWND>(static_cast<intptr_t>(g.window));
    const tEXTCTLHOOKS& h = ExtCtl_GetHooks();
    return h.pfnTargetWindow ? h.pfnTargetWindow(g.target) : nullptr;
}

class CExtControlCommands final : public IExtControlCommands {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid != IID_IUnknown && iid != IID_IExtControlCommands)
            return E_NOINTERFACE;
        *out = static_cast<IExtControlCommands*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&m_refs); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG n = InterlockedDecrement(&m_refs);
        if (!n)
            delete this;
        return n;
    }
    HRESULT STDMETHODCALLTYPE GetFirst(tEXTCTLCMDCURSOR* cursor, int32_t type, tEXTCTLCMDINFO* info, int32_t* next,
                                       uint32_t flags) override
    {
        if (!cursor || !info || !next)
            return E_POINTER;
        if (type == 1) {
            cursor->nGroup = 1;
            GroupInfo(1, info, flags);
            *next = 2;
            return S_OK;
        }
        if (type != 2)
            return E_FAIL;
        cursor->nCommand = 0;
        *next = 0;
        if (!GroupOk(cursor->nGroup))
            return EXTCTL_E_NOOBJECT;
        const tCMDGROUP& g = kGroups[cursor->nGroup - 1];
        if (!g.count)
            return S_OK;
        CommandInfo(cursor->nGroup, 1, info, flags);
        cursor->nCommand = 1;
        *next = g.count > 1 ? 2 : 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetNext(tEXTCTLCMDCURSOR* cursor, int32_t type, tEXTCTLCMDINFO* info, int32_t* next,
                                      uint32_t flags) override
    {
        if (!cursor || !info || !next)
            return E_POINTER;
        if (type == 1) {
            const int32_t p = *next;
            *next = 0;
            cursor->nGroup = 0;
            if (!GroupOk(p))
                return EXTCTL_E_NOOBJECT;
            GroupInfo(p, info, flags);
            cursor->nGroup = p;
            *next = p < kGroupCount ? p + 1 : 0;
            return S_OK;
        }
        if (type != 2)
            return E_FAIL;
        cursor->nCommand = 0;
        const int32_t c = *next;
        *next = 0;
        if (!GroupOk(cursor->nGroup))
            return EXTCTL_E_NOOBJECT;
        const tCMDGROUP& g = kGroups[cursor->nGroup - 1];
        if (c < 1 || c > g.count)
            return EXTCTL_E_NOOBJECT;
        CommandInfo(cursor->nGroup, c, info, flags);
        cursor->nCommand = c;
        *next = c < g.count ? c + 1 : 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetInfo(const tEXTCTLCMDCURSOR* cursor, int32_t type, tEXTCTLCMDINFO* info,
                                      uint32_t flags) override
    {
        if (!info)
            return E_POINTER;
        if (type != 1 && type != 2)
            return E_FAIL;
        if (!cursor || !GroupOk(cursor->nGroup))
            return EXTCTL_E_NOOBJECT;
        if (type == 1) {
            GroupInfo(cursor->nGroup, info, flags);
            return S_OK;
        }
        if (cursor->nCommand < 1 || cursor->nCommand > kGroups[cursor->nGroup - 1].count)
            return EXTCTL_E_NOOBJECT;
        CommandInfo(cursor->nGroup, cursor->nCommand, info, flags);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Execute(const tEXTCTLCMDCURSOR* cursor, uint32_t value) override
    {
        if (!cursor || !GroupOk(cursor->nGroup))
            return EXTCTL_E_NOOBJECT;
        const tCMDGROUP& g = kGroups[cursor->nGroup - 1];
        if (cursor->nCommand < 1 || cursor->nCommand > g.count)
            return EXTCTL_E_NOOBJECT;
        const tCMDROW& r = g.rows[cursor->nCommand - 1];
        if (r.message > 0 && r.wParam > 0) {
            if (HWND w = WindowOf(g))
                PostMessageW(w, static_cast<UINT>(r.message), static_cast<WPARAM>(r.wParam), 0);
            return S_OK;
        }
        if (!r.handler)
            return S_OK;
        auto* copy = static_cast<tCMDREQUEST*>(CoTaskMemAlloc(sizeof(tCMDREQUEST)));
        if (!copy)
            return E_OUTOFMEMORY;
        copy->row = r;
        copy->value = value;
        (void)ExtCtl_PostRequest(EXTCTLREQ_COMMAND, copy);
        return S_OK;
    }

private:
    ~CExtControlCommands() = default;
    LONG m_refs = 1;
};

} // namespace

IExtControlCommands* ExtCtlCmd_Create()
{
    return new CExtControlCommands();
}

void ExtCtlCmd_RunHandler(void* data)
{
    auto* r = static_cast<tCMDREQUEST*>(data);
    if (r && r->row.handler)
        (void)r->row.handler(g_CurrentProject, r->value);
}

bool ExtCtlCmd_Find(const wchar_t* name, tEXTCTLCMDCURSOR* cursor)
{
    if (!name)
        return false;
    for (int32_t g = 0; g < kGroupCount; ++g)
        for (int32_t c = 0; c < kGroups[g].count; ++c)
            if (!_wcsicmp(kGroups[g].rows[c].name, name)) {
                if (cursor)
                    *cursor = {g + 1, c + 1};
                return true;
            }
    return false;
}
