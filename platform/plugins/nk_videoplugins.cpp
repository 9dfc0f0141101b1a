// The built-in video plug-ins: a brightness filter, a dissolve transition, an alpha-blend
// compositor and a solid colour generator (the text generator is in nk_textgen.cpp). Each is a set of float parameters in a fixed range; its state block is a tag, a
// version, the parameter count and the values, so keyframes are read and interpolated without
// loading them into the plug-in.
#include <windows.h>
#include "nkrefcount.h"
#include <objidl.h>
#include <oleauto.h>

#include "nkplugin.h"
#include "nkvideofx.h"
#include "nk_builtins.h"

#include <cmath>
#include <cstring>
#include <cwchar>
#include <new>

namespace {

constexpr uint32_t kStateVersion = 1;
// Sizes the value arrays here, on the stack and in the object, so a description with more
// parameters needs this raised first.
constexpr DWORD kMaxParams = 4;
// The tag, version and count, 4 bytes each. A state block is this plus 4 bytes per parameter: 20
// for the brightness filter, 28 for the solid colour.
constexpr DWORD kHeadBytes = 12;

struct tPARAMDESC {
    float fMin, fMax, fDefault;
    const wchar_t* name;
};

struct tPRESETDESC {
    const wchar_t* name;
    float values[kMaxParams];
};

// Draws a generator's frame from its parameter values.
typedef void (*PFNGENERATE)(const float* values, uint8_t* pixels, int32_t width, int32_t height, double progress);

// One constant description drives CParamPlugIn for each kind of plug-in. Members left out at the
// end of an initialiser are null or 0, and QueryInterface takes that to mean no presets or no
// generator.
struct tVIDEOPLUGINDESC {
    const GUID* clsid;
    int32_t nKind;
    // Marks whose state a block is, so one plug-in refuses the block of another even when both
    // have the same number of parameters. Changing a tag makes states already saved unreadable.
    uint32_t dwTag;
    DWORD nParams;
    tPARAMDESC params[kMaxParams];
    const tPRESETDESC* presets;
    DWORD nPresets;
    PFNGENERATE generate;
};

// Limits to 0..1 and rounds to nearest: 0.25 gives 63.75 and so 64. A NaN passes both comparisons,
// so values must go through Clamp first, as GenerateFrame sees to.
uint8_t Byte(float v)
{
    return static_cast<uint8_t>(std::lround((v < 0 ? 0 : v > 1 ? 1 : v) * 255.0f));
}

void GenerateSolidColour(const float* v, uint8_t* pixels, int32_t width, int32_t height, double)
{
    // The parameters come as red, green, blue, alpha, but are stored as blue, green, red, alpha.
    // Colour is not multiplied by alpha. Rows are written with no gap, so the buffer must hold
    // width * height * 4 bytes.
    const uint8_t px[4] = {Byte(v[2]), Byte(v[1]), Byte(v[0]), Byte(v[3])};
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < count; ++i)
        std::memcpy(pixels + 4 * i, px, 4);
}

const tPRESETDESC kBrightnessPresets[] = {
    {L"Neutral", {0.0f, 1.0f}}, {L"Brighten", {0.25f, 1.0f}}, {L"Darken", {-0.25f, 1.0f}}};

const tVIDEOPLUGINDESC kBrightness = {&CLSID_NkBrightnessFx, NKVPKIND_EFFECT, 0x54475242 /* "BRGT" */, 2,
                                      {{-1.0f, 1.0f, 0.0f, L"Brightness"}, {0.0f, 2.0f, 1.0f, L"Contrast"}},
                                      kBrightnessPresets, 3};
const tVIDEOPLUGINDESC kDissolve = {&CLSID_NkDissolve, NKVPKIND_TRANSITION, 0x564C5344 /* "DSLV" */, 1,
                                    {{0.0f, 1.0f, 0.5f, L"Progress"}}};
const tVIDEOPLUGINDESC kBlend = {&CLSID_NkBlendCompositor, NKVPKIND_COMPOSITOR, 0x444E4C42 /* "BLND" */, 1,
                                 {{0.0f, 1.0f, 1.0f, L"Opacity"}}};
const tPRESETDESC kSolidColourPresets[] = {
    {L"Black", {0.0f, 0.0f, 0.0f, 1.0f}}, {L"White", {1.0f, 1.0f, 1.0f, 1.0f}}, {L"Transparent", {0.0f, 0.0f, 0.0f, 0.0f}}};
const tVIDEOPLUGINDESC kSolidColour = {&CLSID_NkSolidColorGenerator, NKVPKIND_GENERATOR, 0x44494C53 /* "SLID" */, 4,
                                       {{0.0f, 1.0f, 0.0f, L"Red"}, {0.0f, 1.0f, 0.0f, L"Green"},
                                        {0.0f, 1.0f, 0.0f, L"Blue"}, {0.0f, 1.0f, 1.0f, L"Alpha"}},
                                       kSolidColourPresets, 3, GenerateSolidColour};

// Scripts reach the parameters by name through IDispatch: a parameter is a property whose DISPID is its
// index plus one; a put goes the way of the plug-in's own controls (the host records it).
class CParamPlugIn final : public INkVideoPlugIn, public INkVideoHostAware, public IPersistStream,
                           public INkVideoParamInfo, public INkVideoPlugInPresets, public INkVideoGenerate,
                           public IDispatch {
public:
    explicit CParamPlugIn(const tVIDEOPLUGINDESC& desc) : m_desc(desc)
    {
        // The values start within range and stay so: SetParamValue and Load refuse others, and
        // LoadPreset clamps. Save relies on this, as Parse would refuse a block with a value out
        // of range.
        for (DWORD i = 0; i < desc.nParams; ++i)
            m_values[i] = desc.params[i].fDefault;
    }
    ~CParamPlugIn()
    {
        if (m_host)
            m_host->Release();
    }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        // IUnknown is answered with the same base pointer each time, as COM identity requires. The
        // class has several bases, and a cast to another would give a different address for the
        // same object.
        if (iid == IID_IUnknown || iid == IID_INkVideoPlugIn)
            *out = static_cast<INkVideoPlugIn*>(this);
        else if (iid == IID_INkVideoHostAware)
            *out = static_cast<INkVideoHostAware*>(this);
        else if (iid == IID_IPersistStream || iid == IID_IPersist)
            *out = static_cast<IPersistStream*>(this);
        else if (iid == IID_INkVideoParamInfo)
            *out = static_cast<INkVideoParamInfo*>(this);
        else if (iid == IID_INkVideoPlugInPresets && m_desc.nPresets)
            *out = static_cast<INkVideoPlugInPresets*>(this);
        else if (iid == IID_INkVideoGenerate && m_desc.generate)
            *out = static_cast<INkVideoGenerate*>(this);
        else if (iid == IID_IDispatch)
            *out = static_cast<IDispatch*>(this);
        else {
            *out = nullptr;
            // INkVideoProcess is among the interfaces refused, so Run in nk_videohost.cpp would
            // record these plug-ins under NKVFXFAULT_NOPROCESS.
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(m_refs.AddRef()); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        LONG n = m_refs.Release();
        // The count is in n by now, so nothing of the object is read after it is gone. The class
        // is final, so deleting through this type is right without a virtual destructor.
        if (n == 0)
            delete this;
        return static_cast<ULONG>(n);
    }

    // INkVideoPlugIn
    HRESULT STDMETHODCALLTYPE GetKind(int32_t* kind) override
    {
        if (!kind)
            return E_POINTER;
        *kind = m_desc.nKind;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetParamCount(DWORD* count) override
    {
        if (!count)
            return E_POINTER;
        *count = m_desc.nParams;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetParamValue(DWORD index, float* value) override
    {
        if (!value)
            return E_POINTER;
        if (index >= m_desc.nParams)
            return E_INVALIDARG;
        *value = m_values[index];
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetParamValue(DWORD index, float value) override
    {
        // Out of range is refused here, while WriteState and LoadPreset clamp. A refused value
        // changes nothing and the host is not told.
        if (index >= m_desc.nParams || !InRange(index, value))
            return E_INVALIDARG;
        // Stored before the host is called, so a host that reads the parameters back from
        // OnParamsChanged gets the new value.
        m_values[index] = value;
        m_dirty = true;
        // The host records the change (a keyframe at the edited time) before this returns.
        INkVideoHostContext* host = nullptr;
        // A plug-in without a host, or with one lacking this interface, still takes the value and
        // returns S_OK.
        if (m_host && SUCCEEDED(m_host->QueryInterface(IID_INkVideoHostContext, reinterpret_cast<void**>(&host)))) {
            host->OnParamsChanged();
            host->Release();
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CheckState(const void* state, DWORD size) override
    {
        // Without a place for the values, Parse only checks, so the parameters in use are not
        // touched.
        return Parse(state, size, nullptr) ? S_OK : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE ReadStateParam(const void* state, DWORD size, DWORD index, float* value) override
    {
        if (!value)
            return E_POINTER;
        // The fast path of keyframe evaluation: the layout is checked, then one value read.
        auto* p = static_cast<const uint8_t*>(state);
        // The exact size is settled before anything is read from the block, so the read of the tag
        // and of any valid index stays inside it.
        if (!p || index >= m_desc.nParams || size != kHeadBytes + 4 * m_desc.nParams ||
            *reinterpret_cast<const uint32_t*>(p) != m_desc.dwTag)
            return E_INVALIDARG;
        // For index 1 the value lies at byte 12 + 4 * 1 = 16.
        std::memcpy(value, p + kHeadBytes + 4 * index, 4);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE WriteState(const float* values, DWORD count, IStream* out) override
    {
        if (!values || !out || count != m_desc.nParams)
            return E_INVALIDARG;
        // Clamping into a copy leaves the caller's array alone and makes the block one that Parse
        // accepts: a brightness of 1.5 is written as 1, and a NaN as the default 0.
        float clamped[kMaxParams];
        for (DWORD i = 0; i < count; ++i)
            clamped[i] = Clamp(i, values[i]);
        return Write(clamped, out);
    }

    // INkVideoParamInfo
    HRESULT STDMETHODCALLTYPE GetParamInfo(DWORD index, wchar_t* name, DWORD capacity, float* minimum, float* maximum,
                                           float* fallback) override
    {
        if (index >= m_desc.nParams)
            return E_INVALIDARG;
        const tPARAMDESC& p = m_desc.params[index];
        if (name && capacity) {
            wcsncpy(name, p.name ? p.name : L"", capacity - 1);
            // wcsncpy writes no terminator when the name fills the room. With a capacity of 5,
            // Brightness comes out as Brig.
            name[capacity - 1] = 0;
        }
        if (minimum)
            *minimum = p.fMin;
        if (maximum)
            *maximum = p.fMax;
        if (fallback)
            *fallback = p.fDefault;
        return S_OK;
    }

    // INkVideoPlugInPresets
    HRESULT STDMETHODCALLTYPE GetPresetCount(DWORD* count) override
    {
        if (!count)
            return E_POINTER;
        *count = m_desc.nPresets;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPresetName(DWORD index, wchar_t* name, DWORD capacity) override
    {
        if (index >= m_desc.nPresets)
            return E_INVALIDARG;
        if (!name || !capacity)
            return E_POINTER;
        wcsncpy(name, m_desc.presets[index].name, capacity - 1);
        name[capacity - 1] = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE LoadPreset(DWORD index) override
    {
        if (index >= m_desc.nPresets)
            return E_INVALIDARG;
        // Goes through Clamp, so a preset in the table with a value outside its range cannot break
        // the rule that the stored values are in range.
        for (DWORD i = 0; i < m_desc.nParams; ++i)
            m_values[i] = Clamp(i, m_desc.presets[index].values[i]);
        m_dirty = true;
        return S_OK;
    }

    // INkVideoGenerate
    HRESULT STDMETHODCALLTYPE GenerateFrame(const float* values, DWORD count, void* pixels, int32_t width, int32_t height,
                                            double progress) override
    {
        // QueryInterface does not hand out this interface without a generator, but a call through
        // the class itself could still get here.
        if (!m_desc.generate)
            return E_NOTIMPL;
        if (!values || !pixels || count != m_desc.nParams || width < 1 || height < 1)
            return E_INVALIDARG;
        // The values come from the caller, such as an interpolated set, and not from m_values;
        // drawing a frame leaves the plug-in's own parameters as they are.
        float clamped[kMaxParams];
        for (DWORD i = 0; i < count; ++i)
            clamped[i] = Clamp(i, values[i]);
        m_desc.generate(clamped, static_cast<uint8_t*>(pixels), width, height, progress);
        return S_OK;
    }

    // IDispatch (no type information)
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** out) override
    {
        if (out)
            *out = nullptr;
        return DISP_E_BADINDEX;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override
    {
        if (!names || !ids || count == 0)
            return E_INVALIDARG;
        HRESULT hr = S_OK;
        for (UINT n = 0; n < count; ++n) {
            // Each name starts as unknown, and only the first is looked up, without regard to
            // case: contrast gives 2 on the brightness filter. Further names would be argument
            // names, which a property here has none of, so they make the call fail as a whole.
            ids[n] = DISPID_UNKNOWN;
            for (DWORD i = 0; n == 0 && names[0] && i < m_desc.nParams; ++i)
                if (m_desc.params[i].name && _wcsicmp(names[0], m_desc.params[i].name) == 0)
                    ids[0] = static_cast<DISPID>(i + 1);
            if (ids[n] == DISPID_UNKNOWN)
                hr = DISP_E_UNKNOWNNAME;
        }
        return hr;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO*, UINT* argError) override
    {
        // The lower bound keeps id - 1 from wrapping to a huge index. DISPID_UNKNOWN is -1 and is
        // refused here too.
        if (id < 1 || static_cast<DWORD>(id) > m_desc.nParams)
            return DISP_E_MEMBERNOTFOUND;
        const DWORD index = static_cast<DWORD>(id - 1);
        if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
            if (!params || params->cArgs != 1)
                return DISP_E_BADPARAMCOUNT;
            // Only ever holds a VT_R4 after a successful change, which owns nothing, so no
            // VariantClear is needed. The change also lets a script pass an integer or a numeric
            // string.
            VARIANT v;
            VariantInit(&v);
            if (FAILED(VariantChangeType(&v, &params->rgvarg[0], 0, VT_R4))) {
                if (argError)
                    *argError = 0;
                return DISP_E_TYPEMISMATCH;
            }
            // A value outside the parameter's range is refused, never clamped behind the script's back.
            if (!InRange(index, V_R4(&v)))
                return DISP_E_OVERFLOW;
            return SetParamValue(index, V_R4(&v));
        }
        // Some script engines ask for a property with the method flag set, so a call without
        // arguments counts as a get.
        if (!(flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD)))
            return DISP_E_MEMBERNOTFOUND;
        if (params && params->cArgs != 0)
            return DISP_E_BADPARAMCOUNT;
        if (result) {
            VariantInit(result);
            V_VT(result) = VT_R4;
            V_R4(result) = m_values[index];
        }
        return S_OK;
    }

    // INkVideoHostAware
    HRESULT STDMETHODCALLTYPE SetHostContext(IUnknown* context) override
    {
        // The new context gets its reference before the old one loses its own. Setting the same
        // object again could otherwise destroy it in between. Null detaches the host.
        if (context)
            context->AddRef();
        if (m_host)
            m_host->Release();
        m_host = context;
        return S_OK;
    }

    // IPersistStream
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override
    {
        if (!clsid)
            return E_POINTER;
        *clsid = *m_desc.clsid;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsDirty() override { return m_dirty ? S_OK : S_FALSE; }
    HRESULT STDMETHODCALLTYPE Load(IStream* stream) override
    {
        if (!stream)
            return E_POINTER;
        uint8_t block[kHeadBytes + 4 * kMaxParams];
        DWORD want = kHeadBytes + 4 * m_desc.nParams;
        ULONG got = 0;
        // A short read may come with a success code, so the byte count is checked as well.
        if (FAILED(stream->Read(block, want, &got)) || got != want)
            return E_FAIL;
        float values[kMaxParams];
        // Parsed into a local array first: a block whose last value is bad has by then filled the
        // earlier ones, and the parameters in use must not end up half changed.
        if (!Parse(block, want, values))
            return E_INVALIDARG;
        std::memcpy(m_values, values, sizeof(m_values));
        m_dirty = false;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Save(IStream* stream, BOOL clearDirty) override
    {
        HRESULT hr = Write(m_values, stream);
        // The mark stays when the write fails or the caller only wants a copy, so the change still
        // counts as unsaved.
        if (SUCCEEDED(hr) && clearDirty)
            m_dirty = false;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* size) override
    {
        if (!size)
            return E_POINTER;
        // Not just an upper bound but the exact size Write produces, header included.
        size->QuadPart = kHeadBytes + 4 * m_desc.nParams;
        return S_OK;
    }

private:
    bool InRange(DWORD i, float v) const
    {
        // The limits themselves are allowed. A NaN fails any comparison, and infinities lie
        // outside every range here.
        return std::isfinite(v) && v >= m_desc.params[i].fMin && v <= m_desc.params[i].fMax;
    }
    float Clamp(DWORD i, float v) const
    {
        // A NaN has no nearest limit and would pass both comparisons below unchanged, so it
        // becomes the default, and so do infinities.
        if (!std::isfinite(v))
            return m_desc.params[i].fDefault;
        return v < m_desc.params[i].fMin ? m_desc.params[i].fMin : v > m_desc.params[i].fMax ? m_desc.params[i].fMax : v;
    }
    bool Parse(const void* state, DWORD size, float* values) const
    {
        auto* p = static_cast<const uint8_t*>(state);
        if (!p || size != kHeadBytes + 4 * m_desc.nParams)
            return false;
        uint32_t head[3];
        // Copied out because the block is the caller's and may start at any address, where a
        // direct read as uint32_t or float could be misaligned.
        std::memcpy(head, p, sizeof(head));
        if (head[0] != m_desc.dwTag || head[1] != kStateVersion || head[2] != m_desc.nParams)
            return false;
        for (DWORD i = 0; i < m_desc.nParams; ++i) {
            float v;
            std::memcpy(&v, p + kHeadBytes + 4 * i, 4);
            // One bad value refuses the whole block. The earlier values are already in the output
            // then, so a caller must ignore it on false.
            if (!InRange(i, v))
                return false;
            if (values)
                values[i] = v;
        }
        return true;
    }
    HRESULT Write(const float* values, IStream* stream) const
    {
        if (!stream)
            return E_POINTER;
        uint32_t head[3] = {m_desc.dwTag, kStateVersion, m_desc.nParams};
        HRESULT hr = stream->Write(head, sizeof(head), nullptr);
        if (SUCCEEDED(hr))
            hr = stream->Write(values, 4 * m_desc.nParams, nullptr);
        return hr;
    }

    CNkRefCount m_refs;
    // A reference and not a copy: descriptions must outlive the objects, which the constants above
    // do.
    const tVIDEOPLUGINDESC& m_desc;
    float m_values[kMaxParams] = {};
    IUnknown* m_host = nullptr;
    bool m_dirty = false;
};

// The description is a template argument, so each one yields a plain function that fits the table
// below and needs no context pointer.
template <const tVIDEOPLUGINDESC& D>
HRESULT Create(void** out)
{
    auto* p = new (std::nothrow) CParamPlugIn(D);
    if (!p)
        return E_OUTOFMEMORY;
    *out = static_cast<INkVideoPlugIn*>(p);
    return S_OK;
}

const tNKBUILTIN kVideoBuiltIns[] = {
    {{CLSID_NkBrightnessFx, NKPLUGINF_BUILTIN, L"Tovin Brightness", NKVPKIND_EFFECT}, Create<kBrightness>},
    {{CLSID_NkDissolve, NKPLUGINF_BUILTIN, L"Tovin Dissolve", NKVPKIND_TRANSITION}, Create<kDissolve>},
    {{CLSID_NkBlendCompositor, NKPLUGINF_BUILTIN, L"Tovin Blend", NKVPKIND_COMPOSITOR}, Create<kBlend>},
    {{CLSID_NkSolidColorGenerator, NKPLUGINF_BUILTIN, L"Tovin Solid Color", NKVPKIND_GENERATOR}, Create<kSolidColour>},
    {{CLSID_NkTextGenerator, NKPLUGINF_BUILTIN, L"Tovin Text", NKVPKIND_GENERATOR}, NkTextGenerator_Create},
};

} // namespace

// Gives out the table itself, which lives as long as the module. The count is written without a
// check, so it must not be null.
const tNKBUILTIN* NkBuiltIn_VideoTable(int32_t* count)
{
    *count = static_cast<int32_t>(sizeof(kVideoBuiltIns) / sizeof(kVideoBuiltIns[0]));
    return kVideoBuiltIns;
}

NKAPI int32_t NKCALL NkOverlay_GetCompositorCount(void)
{
    int32_t n = 0;
    tNKPLUGINNODE node;
    // The list's length is not asked for; the first index that NkPlugIn_GetNode does not answer
    // with 0 ends it.
    for (int32_t i = 0; NkPlugIn_GetNode(NKPLUGINLIST_VIDEO, i, &node) == 0; ++i)
        n += node.nKind == NKVPKIND_COMPOSITOR;
    return n;
}

NKAPI int32_t NKCALL NkOverlay_GetCompositorGUID(int32_t index, GUID* clsid)
{
    if (!clsid)
        return E_POINTER;
    tNKPLUGINNODE node;
    for (int32_t i = 0; NkPlugIn_GetNode(NKPLUGINLIST_VIDEO, i, &node) == 0; ++i) {
        if (node.nKind != NKVPKIND_COMPOSITOR)
            continue;
        // The index counts compositors only. In a list of effect, compositor, compositor, index 1
        // skips the effect, drops to 0 at the first compositor and matches at the second. A
        // negative index never meets 0 and ends in E_INVALIDARG.
        if (index-- == 0) {
            *clsid = node.clsid;
            return S_OK;
        }
    }
    return E_INVALIDARG;
}
