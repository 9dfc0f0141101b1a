// The Event Pan/Crop window's tool toolbar and its presets.
#include "motion/pancrop_wnd_internal.h"

#include <shlwapi.h>

#include <cmath>

#include "nkmetric.h"
#include "persist/undo_ids.h"

namespace {

// ---- the tool toolbar and the presets ----

HNKMETRIC s_PresetStore;

struct tTOOLBUTTON {
    int32_t command;
    const wchar_t* text;
    bool maskOnly, positionOnly;
};
constexpr tTOOLBUTTON kToolButtons[] = {
    {PCCMD_TOOL_NORMAL, L"Normal", false, false},   {PCCMD_TOOL_ADD, L"Add", true, false},
    {PCCMD_TOOL_DELETE, L"Delete", true, false},    {PCCMD_TOOL_SPLIT, L"Split", true, false},
    {PCCMD_TOOL_ZOOM, L"Zoom", false, false},       {PCCMD_SNAP, L"PanCropWnd_Snap", false, false},
    {PCCMD_LOCKASPECT, L"Aspect", false, true},     {PCCMD_ABOUTCENTRE, L"Center", false, true},
    {PCCMD_MOVEFREE, L"Free", false, false},        {PCCMD_MOVEX, L"X only", false, false},
    {PCCMD_MOVEY, L"Y only", false, false},
};

} // namespace

HWND PanCropWnd_CreateToolbar(HWND parent, int id)
{
    HWND tb = CreateWindowExW(0, TOOLBARCLASSNAMEW, L"",
                              WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_LIST | CCS_NORESIZE | CCS_NODIVIDER, 0, 0, 0,
                              kToolRowHeight, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                              GetModuleHandleW(nullptr), nullptr);
    if (!tb)
        return nullptr;
    SendMessageW(tb, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageW(tb, TB_SETBITMAPSIZE, 0, MAKELPARAM(0, 0));
    for (const tTOOLBUTTON& b : kToolButtons) {
        TBBUTTON button = {};
        button.iBitmap = I_IMAGENONE;
        button.idCommand = b.command;
        button.fsState = TBSTATE_ENABLED;
        button.fsStyle = BTNS_CHECK | BTNS_AUTOSIZE;
        button.iString = reinterpret_cast<INT_PTR>(b.text);
        SendMessageW(tb, TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(&button));
    }
    return tb;
}

void PanCropWnd_UpdateToolbar(tPANCROPWND* w)
{
    if (!w->toolbar)
        return;
    const bool bound = PanCropWnd_Target(w) != nullptr, mask = PanCropWnd_MaskMode(w);
    if (!mask && w->maskTool != PCMTOOL_NORMAL && w->maskTool != PCMTOOL_ZOOM)
        w->maskTool = PCMTOOL_NORMAL;
    auto set = [&](int32_t id, bool checked, bool shown) {
        SendMessageW(w->toolbar, TB_CHECKBUTTON, id, MAKELPARAM(checked ? TRUE : FALSE, 0));
        SendMessageW(w->toolbar, TB_HIDEBUTTON, id, MAKELPARAM(shown ? FALSE : TRUE, 0));
        SendMessageW(w->toolbar, TB_ENABLEBUTTON, id, MAKELPARAM(bound ? TRUE : FALSE, 0));
    };
    set(PCCMD_TOOL_NORMAL, w->maskTool == PCMTOOL_NORMAL, true);
    set(PCCMD_TOOL_ADD, w->maskTool == PCMTOOL_ADD, mask);
    set(PCCMD_TOOL_DELETE, w->maskTool == PCMTOOL_DELETE, mask);
    set(PCCMD_TOOL_SPLIT, w->maskTool == PCMTOOL_SPLIT, mask);
    set(PCCMD_TOOL_ZOOM, w->maskTool == PCMTOOL_ZOOM, true);
    set(PCCMD_SNAP, w->snap, true);
    set(PCCMD_LOCKASPECT, w->lockAspect, !mask);
    set(PCCMD_ABOUTCENTRE, w->aboutCentre, !mask);
    // One of the three move buttons shows the constraint in force; a press moves to the next.
    set(PCCMD_MOVEFREE, false, w->moveConstraint == PCMOVE_FREE);
    set(PCCMD_MOVEX, false, w->moveConstraint == PCMOVE_XONLY);
    set(PCCMD_MOVEY, false, w->moveConstraint == PCMOVE_YONLY);
}

bool PanCropWnd_ToolCommand(tPANCROPWND* w, int id)
{
    switch (id) {
    case PCCMD_TOOL_NORMAL: w->maskTool = PCMTOOL_NORMAL; break;
    case PCCMD_TOOL_ADD: if (PanCropWnd_MaskMode(w)) w->maskTool = PCMTOOL_ADD; break;
    case PCCMD_TOOL_DELETE: if (PanCropWnd_MaskMode(w)) w->maskTool = PCMTOOL_DELETE; break;
    case PCCMD_TOOL_SPLIT: if (PanCropWnd_MaskMode(w)) w->maskTool = PCMTOOL_SPLIT; break;
    case PCCMD_TOOL_ZOOM: w->maskTool = PCMTOOL_ZOOM; break;
    case PCCMD_SNAP: w->snap = !w->snap; break;
    case PCCMD_LOCKASPECT: w->lockAspect = !w->lockAspect; break;
    case PCCMD_ABOUTCENTRE: w->aboutCentre = !w->aboutCentre; break;
    case PCCMD_MOVEFREE: w->moveConstraint = PCMOVE_XONLY; break;
    case PCCMD_MOVEX: w->moveConstraint = PCMOVE_YONLY; break;
    case PCCMD_MOVEY: w->moveConstraint = PCMOVE_FREE; break;
    default: return false;
    }
    PanCropWnd_UpdateToolbar(w);
    return true;
}

namespace {

// Presets: built-ins first, then the stored ones under consecutive ids (a name and its data).
constexpr int32_t kPositionPresetBase = 2400, kMaskPresetBase = 2450, kMaxPresets = 50;
constexpr const wchar_t* kPositionBuiltIns[] = {L"(Default)", L"1:1 Square aspect ratio", L"4:3 Standard TV aspect ratio",
                                                L"16:9 Widescreen TV aspect ratio", L"1.85:1 Academy aspect ratio"};
constexpr double kBuiltInAspects[] = {0, 1.0, 4.0 / 3.0, 16.0 / 9.0, 1.85};
constexpr wchar_t kUntitled[] = L"(Untitled)";

#pragma pack(push, 1)
struct tPOSITIONPRESET {
    uint32_t head[5];   // time low and high, two reserved words, interpolation
    double   width, height, centreX, centreY, angle, rotX, rotY, smoothness;
};
#pragma pack(pop)
static_assert(sizeof(tPOSITIONPRESET) == 84, "a position preset is 84 bytes");

int32_t BuiltIns(bool mask) { return mask ? 1 : 5; }
int32_t PresetBase(bool mask) { return mask ? kMaskPresetBase : kPositionPresetBase; }

// The preset sub-store for one call.
class CPresetStore {
public:
    CPresetStore()
    {
        if (s_PresetStore && NkMetric_OpenSubKey(&m_store, s_PresetStore, L"Event Pan/Crop") != 0)
            m_store = nullptr;
    }
    ~CPresetStore()
    {
        if (m_store)
            NkMetric_Close(m_store);
    }
    CPresetStore(const CPresetStore&) = delete;
    CPresetStore& operator=(const CPresetStore&) = delete;
    HNKMETRIC get() const { return m_store; }

private:
    HNKMETRIC m_store = nullptr;
};

std::wstring StoredName(HNKMETRIC store, int32_t id)
{
    wchar_t name[260] = L"";
    return store && NkGetMetricString(store, id, name, 260) > 0 ? name : L"";
}

} // namespace

void PanCropWnd_FillPresets(tPANCROPWND* w)
{
    if (!w->presets)
        return;
    const bool mask = PanCropWnd_MaskMode(w);
    SendMessageW(w->presets, CB_RESETCONTENT, 0, 0);
    for (int32_t i = 0; i < BuiltIns(mask); ++i)
        SendMessageW(w->presets, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(mask ? L"(Default)" : kPositionBuiltIns[i]));
    CPresetStore store;
    for (int32_t i = BuiltIns(mask); i < kMaxPresets; ++i) {
        const std::wstring name = StoredName(store.get(), PresetBase(mask) + i - BuiltIns(mask));
        if (name.empty())
            break;
        SendMessageW(w->presets, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    }
    w->presetsMask = mask;
}

// Entry 0 when the key at the cursor is the default one; a stored preset stays selected; else
// "(Untitled)".
void PanCropWnd_SyncPresets(tPANCROPWND* w)
{
    if (!w->presets)
        return;
    if (w->presetsMask != PanCropWnd_MaskMode(w))
        PanCropWnd_FillPresets(w);
    tPANCROPKEY k;
    tPANCROP* r = nullptr;
    bool isDefault = false;
    if (PanCropWnd_MaskMode(w)) {
        CMaskShape* s = PanCropWnd_Work(w);
        isDefault = !s || s->paths.count == 0;
    } else if (PanCropWnd_KeyAtCursor(w, &k, &r)) {
        PanCropKey_FromSquarePixels(&k, PanCropWnd_AspectOf(r));
        isDefault = PanCropKey_IsDefault(&k, r->nSourceWidth, r->nSourceHeight) != 0;
    }
    const LRESULT sel = SendMessageW(w->presets, CB_GETCURSEL, 0, 0);
    if (isDefault)
        SendMessageW(w->presets, CB_SETCURSEL, 0, 0);
    else if (sel == CB_ERR || sel < BuiltIns(PanCropWnd_MaskMode(w))) {
        SendMessageW(w->presets, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        SetWindowTextW(w->presets, kUntitled);
    }
}

bool PanCropWnd_ApplyPreset(tPANCROPWND* w, int32_t index)
{
    tEVENT* e = nullptr;
    tPANCROP* r = PanCropWnd_Record(w, &e);
    if (!r || index < 0)
        return false;
    const bool mask = PanCropWnd_MaskMode(w);
    const double W = std::max(1, r->nSourceWidth), H = std::max(1, r->nSourceHeight);
    CPresetStore store;
    const int32_t id = PresetBase(mask) + index - BuiltIns(mask);
    if (!mask) {
        tPANCROPKEY k;
        PanCropKey_Init(&k, r->nSourceWidth, r->nSourceHeight, PanCropWnd_CursorOf(r, e));
        if (index >= 1 && index < 5) {
            const double ratio = kBuiltInAspects[index] / PanCropWnd_AspectOf(r);
            if (ratio * H > W) {
                k.dWidth = W;
                k.dHeight = std::round(W / ratio);
            } else {
                k.dWidth = std::round(ratio * H);
                k.dHeight = H;
            }
        } else if (index >= 5) {
            tPOSITIONPRESET p = {};
            if (NkGetMetricBinary(store.get(), id, &p, sizeof p) != static_cast<int32_t>(sizeof p) ||
                !std::isfinite(p.width + p.height + p.centreX + p.centreY + p.angle + p.rotX + p.rotY + p.smoothness))
                return false;
            k.dWidth = p.width * W;
            k.dHeight = p.height * H;
            k.dCentreX = p.centreX * W;
            k.dCentreY = p.centreY * H;
            k.dAngle = p.angle;
            k.dRotCentreX = p.rotX * W;
            k.dRotCentreY = p.rotY * H;
            k.dSmoothness = p.smoothness;
        }
        if (NK_FAILED(PanCropWnd_OpenEditStep(w, EDITKIND_PANCROPPOSITIONKEY)))
            return false;
        PanCropKey_ToSquarePixels(&k, PanCropWnd_AspectOf(r));
        const bool ok = PanCropWnd_StoreKey(w, k);
        PanCropWnd_CloseEditStep(w);
        PanCropWnd_Refresh(w);
        return ok;
    }
    // Mask presets are clipboard lists of one key, normalised to a unit source.
    CMaskShape* shape = nullptr;
    if (index >= 1) {
        int32_t size = 0;
        (void)NkGetMetricBinaryEx(store.get(), id, nullptr, 0, &size);
        if (size <= 0 || size > (4 << 20))
            return false;
        std::vector<uint8_t> data(static_cast<size_t>(size));
        if (NkGetMetricBinary(store.get(), id, data.data(), size) != size)
            return false;
        IStream* stream = SHCreateMemStream(data.data(), static_cast<UINT>(size));
        tNKLIST* keys = nullptr;
        if (!stream || NK_FAILED(NkList_CreateExZ(&keys, sizeof(tPANCROPMASKKEY), 1, 1, 0, 0, nullptr, nullptr))) {
            if (stream)
                stream->Release();
            return false;
        }
        const NKRESULT hr = PanCropKeys_ReadKeys(keys, PANCROPLIST_MASK, stream);
        stream->Release();
        if (NK_SUCCEEDED(hr) && keys->nCount > 0) {
            shape = static_cast<tPANCROPMASKKEY*>(keys->pItems)[0].pShape;
            static_cast<tPANCROPMASKKEY*>(keys->pItems)[0].pShape = nullptr;
        }
        for (int32_t i = 0; i < keys->nCount; ++i)
            PanCropMaskKey_Release(&static_cast<tPANCROPMASKKEY*>(keys->pItems)[i]);
        NkList_Destroy(keys);
        if (!shape)
            return false;
        MaskShape_TransformPaths(shape, tMASKXY{W, H});
        // Paths of a preset get ids of this record, so they never meet another path's id.
        for (CMaskPath* p = MaskShape_FirstPath(shape); p; p = MaskShape_NextPath(p)) {
            const uint64_t id64 = r->nNextPathId++;
            p->links.idLow = IdLow(id64);
            p->links.idHigh = IdHigh(id64);
        }
    }
    if (NK_FAILED(PanCropWnd_OpenEditStep(w, EDITKIND_PANCROPMASKKEY))) {
        MaskShape_Delete(shape);
        return false;
    }
    PanCropWnd_Work(w);
    MaskShape_Delete(w->work);
    w->work = shape;
    const bool ok = PanCropWnd_StoreMask(w);
    PanCropWnd_CloseEditStep(w);
    PanCropWnd_Refresh(w);
    return ok;
}

namespace {

int32_t PresetIndexForSave(tPANCROPWND* w, std::wstring* name)
{
    wchar_t text[260] = L"";
    GetWindowTextW(w->presets, text, 260);
    *name = text;
    const LRESULT sel = SendMessageW(w->presets, CB_GETCURSEL, 0, 0);
    if (sel != CB_ERR)
        return static_cast<int32_t>(sel);
    if (name->empty() || *name == kUntitled)
        return -1;
    const LRESULT found = SendMessageW(w->presets, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
    if (found != CB_ERR)
        return static_cast<int32_t>(found);
    return static_cast<int32_t>(SendMessageW(w->presets, CB_GETCOUNT, 0, 0));
}

} // namespace

// Saves the key at the cursor under the combobox's name: a built-in name cannot be replaced.
NKRESULT PanCropWnd_SavePreset(tPANCROPWND* w)
{
    tEVENT* e = nullptr;
    tPANCROP* r = PanCropWnd_Record(w, &e);
    CPresetStore store;
    if (!r || !store.get())
        return NK_E_FAIL;
    std::wstring name;
    const bool mask = PanCropWnd_MaskMode(w);
    const int32_t index = PresetIndexForSave(w, &name);
    if (index < BuiltIns(mask) || index >= kMaxPresets) {
        if (!w->quiet) {
            wchar_t text[600];
            swprintf(text, 600, L"The preset '%ls' is part of the plug-in and cannot be saved or replaced. Please enter "
                                L"a unique name for the custom preset.", name.c_str());
            MessageBoxW(WindowHook_FrameWindow(), text, L"Event Pan/Crop", MB_OK | MB_ICONEXCLAMATION);
        }
        return kAccessDenied;
    }
    if (index < static_cast<int32_t>(SendMessageW(w->presets, CB_GETCOUNT, 0, 0))) {
        wchar_t text[260] = L"";
        SendMessageW(w->presets, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text));
        name = text;
    }
    const int32_t id = PresetBase(mask) + index - BuiltIns(mask);
    const double W = std::max(1, r->nSourceWidth), H = std::max(1, r->nSourceHeight);
    int32_t hr;
    if (!mask) {
        tPANCROPKEY k;
        if (!PanCropWnd_KeyAtCursor(w, &k))
            return NK_E_FAIL;
        PanCropKey_FromSquarePixels(&k, PanCropWnd_AspectOf(r));
        tPOSITIONPRESET p = {{uint32_t(uint64_t(k.h.nTime)), uint32_t(uint64_t(k.h.nTime) >> 32), k.h.dwReserved[0],
                              k.h.dwReserved[1], uint32_t(k.h.nInterpolation)},
                             k.dWidth / W, k.dHeight / H, k.dCentreX / W, k.dCentreY / H, k.dAngle, k.dRotCentreX / W,
                             k.dRotCentreY / H, k.dSmoothness};
        hr = NkSetMetricBinary(store.get(), id, &p, sizeof p);
    } else {
        tPANCROPMASKKEY key;
        PanCropMaskKey_Init(&key, PanCropWnd_CursorOf(r, e));
        CMaskShape* s = PanCropWnd_Work(w);
        if (s && !(key.pShape = MaskShape_Create(s)))
            return NK_E_OUTOFMEMORY;
        if (key.pShape)
            MaskShape_TransformPaths(key.pShape, tMASKXY{1 / W, 1 / H});
        tNKLIST* keys = nullptr;
        IStream* stream = SHCreateMemStream(nullptr, 0);
        hr = stream && NK_SUCCEEDED(NkList_CreateExZ(&keys, sizeof key, 1, 1, 0, 0, nullptr, nullptr)) &&
                     NK_SUCCEEDED(NkList_InsertList(keys, -1, &key, 1))
                 ? PanCropKeys_WriteKeys(stream, keys, PANCROPLIST_MASK)
                 : NK_E_OUTOFMEMORY;
        PanCropMaskKey_Release(&key);
        NkList_Destroy(keys);
        if (NK_SUCCEEDED(hr)) {
            STATSTG st = {};
            std::vector<uint8_t> data;
            LARGE_INTEGER zero = {};
            ULONG got = 0;
            if (SUCCEEDED(stream->Stat(&st, STATFLAG_NONAME)) && st.cbSize.QuadPart < (4 << 20)) {
                data.resize(static_cast<size_t>(st.cbSize.QuadPart));
                stream->Seek(zero, STREAM_SEEK_SET, nullptr);
                stream->Read(data.data(), static_cast<ULONG>(data.size()), &got);
            }
            hr = got == data.size() && !data.empty()
                     ? NkSetMetricBinary(store.get(), id, data.data(), static_cast<int32_t>(data.size()))
                     : NK_E_FAIL;
        }
        if (stream)
            stream->Release();
    }
    if (NK_FAILED(hr))
        return hr;
    if (NK_FAILED(NkSetMetricString(store.get(), id, name.c_str()))) {
        NkDeleteMetric(store.get(), id, NKMETRIC_ANY);
        return NK_E_FAIL;
    }
    PanCropWnd_FillPresets(w);
    SendMessageW(w->presets, CB_SETCURSEL, index, 0);
    return NK_S_OK;
}

// Deletes the selected stored preset; the later ones move down a place.
NKRESULT PanCropWnd_DeleteChosenPreset(tPANCROPWND* w)
{
    CPresetStore store;
    const bool mask = PanCropWnd_MaskMode(w);
    const LRESULT sel = SendMessageW(w->presets, CB_GETCURSEL, 0, 0);
    if (sel == CB_ERR || !store.get())
        return NK_S_FALSE;
    const int32_t index = static_cast<int32_t>(sel);
    if (index < BuiltIns(mask) || index >= kMaxPresets) {
        if (!w->quiet) {
            wchar_t name[260] = L"", text[600];
            SendMessageW(w->presets, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(name));
            swprintf(text, 600, L"The preset '%ls' is part of the plug-in and cannot be deleted.", name);
            MessageBoxW(WindowHook_FrameWindow(), text, L"Event Pan/Crop", MB_OK | MB_ICONEXCLAMATION);
        }
        return kAccessDenied;
    }
    const int32_t base = PresetBase(mask) - BuiltIns(mask);
    int32_t k = index;
    for (; k + 1 < kMaxPresets; ++k) {
        const std::wstring next = StoredName(store.get(), base + k + 1);
        if (next.empty())
            break;
        int32_t size = 0;
        (void)NkGetMetricBinaryEx(store.get(), base + k + 1, nullptr, 0, &size);
        std::vector<uint8_t> data(static_cast<size_t>(std::max(0, size)));
        if (size > 0 && NkGetMetricBinary(store.get(), base + k + 1, data.data(), size) != size)
            break;
        NkSetMetricBinary(store.get(), base + k, data.data(), size);
        NkSetMetricString(store.get(), base + k, next.c_str());
    }
    NkDeleteMetric(store.get(), base + k, NKMETRIC_ANY);
    PanCropWnd_FillPresets(w);
    SendMessageW(w->presets, CB_SETCURSEL, 0, 0);
    PanCropWnd_SyncPresets(w);
    return NK_S_OK;
}

void PanCropWnd_SetPresetStore(HNKMETRIC store)
{
    s_PresetStore = store;
}

NKRESULT PanCropWnd_SavePresetAs(const wchar_t* name)
{
    tPANCROPWND* w = PanCropWnd_Get();
    if (!w || !w->presets || !name)
        return NK_E_FAIL;
    SendMessageW(w->presets, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    SetWindowTextW(w->presets, name);
    w->quiet = true;
    const NKRESULT hr = PanCropWnd_SavePreset(w);
    w->quiet = false;
    return hr;
}

NKRESULT PanCropWnd_DeletePreset(int32_t index)
{
    tPANCROPWND* w = PanCropWnd_Get();
    if (!w || !w->presets)
        return NK_E_FAIL;
    SendMessageW(w->presets, CB_SETCURSEL, index, 0);
    w->quiet = true;
    const NKRESULT hr = PanCropWnd_DeleteChosenPreset(w);
    w->quiet = false;
    return hr;
}
