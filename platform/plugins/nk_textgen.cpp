// The text media generator: a text drawn with GDI into the frame over a background colour. Its
// placement (the text's centre) and size are keyframed values; the text, the font and both colours
// are a string state beside them ("Name=value" lines, the text last), carried in every state block
// it writes, so projects and presets keep them. Its page edits the text and opens the font and
// colour choosers.
#include <windows.h>
#include <commdlg.h>
#include <objidl.h>

#include "nkplugin.h"
#include "nkrefcount.h"
#include "nkvideofx.h"
#include "nk_builtins.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <new>
#include <string>
#include <vector>

namespace {

// Written as a little-endian uint32_t, these bytes read T, E, X, T at the start of a state block.
// Read and ReadStateParam refuse a block with another tag or version.
constexpr uint32_t kTag = 0x54584554;   // "TEXT"
constexpr uint32_t kVersion = 1;
// The count is itself stored in the block and must match on reading, so changing it makes blocks
// written before unreadable.
constexpr DWORD kParams = 3;
// With three values this is 12 + 12 + 4 = 28 bytes. The string length sits in the last four of
// them, hence the kHeadBytes - 4 offsets below, and the characters follow without a terminator.
constexpr DWORD kHeadBytes = 12 + 4 * kParams + 4;   // tag, version, count, values, string length
// Bounds what a state may carry (and what a damaged one may make us read).
constexpr DWORD kMaxStringChars = 8192;
// This leaves room for the other lines. With a 31-character font name everything before the text
// takes 87 characters, so the longest string Format makes from accepted properties is 4183, well
// under kMaxStringChars.
constexpr DWORD kMaxTextChars = 4096;

// The range and default of one keyframed value. SetParamValue and Read refuse a value outside lo
// to hi, while Clamp pulls it in.
struct tPARAM {
    float lo, hi, fallback;
    const wchar_t* name;
};
// The order is the parameter index used by the state block, by the preset rows and by Render,
// which reads v[0], v[1] and v[2] directly.
const tPARAM kParamDefs[kParams] = {
    {0.0f, 1.0f, 0.5f, L"Horizontal"},   // the text's centre across the frame
    {0.0f, 1.0f, 0.5f, L"Vertical"},     // and down it
    {0.02f, 0.5f, 0.1f, L"Size"},        // the font's height as a part of the frame's
};

// What the string state holds.
struct tTEXTPROPS {
    // These defaults also stand in for lines a string leaves out: Parse starts from a fresh
    // tTEXTPROPS, so "Text=Hi" alone gives white regular Arial on a clear background.
    std::wstring text = L"Sample Text";
    std::wstring font = L"Arial";
    bool bold = false;
    bool italic = false;
    uint32_t colour = 0xFFFFFFFF;   // AARRGGBB
    uint32_t back = 0x00000000;
};

// Makes the string that Parse reads back. Text must come last because it may hold line breaks of
// its own, which would otherwise be taken for the start of another line. SetProps also uses the
// result to compare two sets of properties.
std::wstring Format(const tTEXTPROPS& p)
{
    wchar_t head[200];
    // The fixed part comes to at most 87 characters with a 31-character font name, so it fits the
    // buffer. The text is appended separately because it can be far longer.
    _snwprintf(head, 200, L"Font=%ls\nBold=%d\nItalic=%d\nColor=%08X\nBack=%08X\nText=", p.font.c_str(), p.bold ? 1 : 0,
               p.italic ? 1 : 0, static_cast<unsigned>(p.colour), static_cast<unsigned>(p.back));
    // _snwprintf writes no terminator when the output fills the buffer, so one is put in by hand.
    head[199] = 0;
    return head + p.text;
}

bool ParseHex(const std::wstring& v, uint32_t* out)
{
    // Eight hex digits fill 32 bits exactly, so the length limit keeps the number within a
    // uint32_t.
    if (v.empty() || v.size() > 8)
        return false;
    wchar_t* end = nullptr;
    const unsigned long n = wcstoul(v.c_str(), &end, 16);
    // Characters left over after the number, as in "FF00zz", refuse the value.
    if (!end || *end)
        return false;
    *out = static_cast<uint32_t>(n);
    return true;
}

// Reads the lines; an unknown name or a bad value refuses the whole string.
bool Parse(const wchar_t* s, size_t length, tTEXTPROPS* out)
{
    // Filled in apart from *out, so a string refused halfway leaves the caller's properties as
    // they were.
    tTEXTPROPS p;
    size_t at = 0;
    bool text = false;
    while (at < length) {
        size_t end = at;
        while (end < length && s[end] != L'\n')
            ++end;
        const std::wstring line(s + at, end - at);
        const size_t eq = line.find(L'=');
        // An empty line has no '=' either, so a blank line before Text refuses the string.
        if (eq == std::wstring::npos)
            return false;
        const std::wstring name = line.substr(0, eq), value = line.substr(eq + 1);
        if (name == L"Text") {
            // The text is the rest, its own line breaks included.
            p.text.assign(s + at + eq + 1, length - at - eq - 1);
            text = true;
            break;
        }
        if (name == L"Font") {
            // LF_FACESIZE counts the terminator, so a name may have up to 31 characters. GDI would
            // not accept a longer one as a face name.
            if (value.empty() || value.size() >= LF_FACESIZE)
                return false;
            p.font = value;
        } else if (name == L"Bold" || name == L"Italic") {
            if (value != L"0" && value != L"1")
                return false;
            (name == L"Bold" ? p.bold : p.italic) = value == L"1";
        } else if (name == L"Color" || name == L"Back") {
            if (!ParseHex(value, name == L"Color" ? &p.colour : &p.back))
                return false;
        } else {
            return false;
        }
        at = end + 1;
    }
    // The Text line is required, though it may be empty. An empty string is therefore refused, and
    // so is a state block with a string length of 0.
    if (!text || p.text.size() > kMaxTextChars)
        return false;
    // CheckState passes no target and wants just the verdict.
    if (out)
        *out = std::move(p);
    return true;
}

// Brings a value into the range of parameter i, for values that come from a caller or a block and
// are to be used rather than refused. NaN and infinities become the default, since comparing with
// NaN would not bound it. A Size of 0.9 becomes 0.5.
float Clamp(DWORD i, float v)
{
    if (!std::isfinite(v))
        return kParamDefs[i].fallback;
    return std::min(std::max(v, kParamDefs[i].lo), kParamDefs[i].hi);
}

// One row holds all the keyframed values and both colours, but neither text nor font.
struct tPRESET {
    const wchar_t* name;
    float values[kParams];
    uint32_t colour, back;
};
// The values must lie within kParamDefs, as LoadPreset copies them unchecked and Read would refuse
// a saved block holding one outside. The colours are AARRGGBB: the back of Lower Third is black
// with an alpha of 0xB0, 176 of 255, so the picture below shows through a little.
const tPRESET kPresets[] = {
    {L"Centered Title", {0.5f, 0.5f, 0.1f}, 0xFFFFFFFF, 0x00000000},
    {L"Lower Third", {0.5f, 0.82f, 0.07f}, 0xFFFFFFFF, 0xB0000000},
    {L"Black on White", {0.5f, 0.5f, 0.1f}, 0xFF000000, 0xFFFFFFFF},
};

// Blends the 8-bit channel found at bit position shift; coverage runs from 0 to 255. The work is
// done in int because b - a can be negative. From 0 to 255 at coverage 128: (255 * 128 + 127) /
// 255 = 128. Coverage 0 returns the from channel unchanged.
uint8_t Mix(uint32_t from, uint32_t to, int shift, int coverage)
{
    const int a = static_cast<int>((from >> shift) & 0xFF), b = static_cast<int>((to >> shift) & 0xFF);
    return static_cast<uint8_t>(a + ((b - a) * coverage + 127) / 255);
}

// The text drawn white on black into a top-down mask, then each pixel mixed from the background to
// the text colour by how much of it the text covers. The frame is 32-bit and bottom-up.
void Render(const tTEXTPROPS& p, const float* v, uint8_t* pixels, int32_t width, int32_t height)
{
    // Starts at zero, so when the text is empty or GDI gives no bitmap, the loop at the end still
    // fills the whole frame with the background.
    std::vector<uint8_t> coverage(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = width;
    // A negative height asks for a top-down bitmap, so mask row 0 is the top row, matching the y
    // of GDI's text coordinates.
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP mask = dc ? CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    if (mask && bits && !p.text.empty()) {
        HGDIOBJ oldBitmap = SelectObject(dc, mask);
        std::memset(bits, 0, static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        const int fontHeight = std::max(1, static_cast<int>(std::lround(v[2] * static_cast<float>(height))));
        // A negative height sets the character height rather than the cell height, which includes
        // internal leading. ANTIALIASED_QUALITY asks for grey edges, which become the partial
        // coverage below.
        HFONT font = CreateFontW(-fontHeight, 0, 0, 0, p.bold ? FW_BOLD : FW_NORMAL, p.italic, FALSE, FALSE, DEFAULT_CHARSET,
                                 OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, p.font.c_str());
        HGDIOBJ oldFont = SelectObject(dc, font);
        SetTextColor(dc, RGB(255, 255, 255));
        SetBkMode(dc, TRANSPARENT);
        // DT_NOPREFIX keeps an ampersand as a character instead of underlining the next one.
        // DT_NOCLIP lets text run beyond its rectangle.
        const UINT format = DT_CENTER | DT_NOPREFIX | DT_NOCLIP;
        RECT box{0, 0, width, height};
        // DT_CALCRECT draws nothing; it fits box to the text with its own line breaks. Both calls
        // must use the same font and format flags, or the measured size would not match what is
        // drawn.
        DrawTextW(dc, p.text.c_str(), static_cast<int>(p.text.size()), &box, format | DT_CALCRECT);
        const int w = box.right - box.left, h = box.bottom - box.top;
        const int cx = static_cast<int>(std::lround(v[0] * static_cast<float>(width)));
        const int cy = static_cast<int>(std::lround(v[1] * static_cast<float>(height)));
        // Puts the measured block's centre on (cx, cy). With a height of 1080, a Vertical of 0.82
        // gives cy = 886, so a block 80 pixels high runs from 846 to 926. Parts beyond the frame
        // are cut off by the bitmap's edge.
        RECT at{cx - w / 2, cy - h / 2, cx - w / 2 + w, cy - h / 2 + h};
        DrawTextW(dc, p.text.c_str(), static_cast<int>(p.text.size()), &at, format);
        // GDI may batch drawing calls, so they must be finished before the bitmap's memory is read
        // directly.
        GdiFlush();
        const auto* m = static_cast<const uint8_t*>(bits);
        // White text on black makes a pixel's brightness its coverage. 32-bit rows have no
        // padding, so one index runs through the whole mask. The fourth byte is left out because
        // GDI text drawing does not put coverage there.
        for (size_t i = 0; i < coverage.size(); ++i)
            coverage[i] = std::max({m[4 * i], m[4 * i + 1], m[4 * i + 2]});
        // The old objects go back first, since a font or bitmap should not be deleted while
        // selected into a device context.
        SelectObject(dc, oldFont);
        DeleteObject(font);
        SelectObject(dc, oldBitmap);
    }
    if (mask)
        DeleteObject(mask);
    if (dc)
        DeleteDC(dc);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = coverage.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
        // Turns the picture over for the bottom-up frame: in a frame 1080 high, mask row 0 goes to
        // row 1079 of pixels.
        uint8_t* out = pixels + static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width) * 4;
        for (int32_t x = 0; x < width; ++x) {
            const int c = row[x];
            // The bytes run blue, green, red, alpha, which is AARRGGBB in little-endian order.
            // Alpha is mixed like the colours: white text on the clear default background gives
            // 128 in all four bytes at coverage 128.
            out[4 * x + 0] = Mix(p.back, p.colour, 0, c);
            out[4 * x + 1] = Mix(p.back, p.colour, 8, c);
            out[4 * x + 2] = Mix(p.back, p.colour, 16, c);
            out[4 * x + 3] = Mix(p.back, p.colour, 24, c);
        }
    }
}

class CTextGenerator;
// Declared ahead because CreatePage calls it, while its body needs the complete class.
HWND CreateTextPage(CTextGenerator* generator, HWND parent, int32_t x, int32_t y);

// Holds the current values and properties for the host, the page and the render threads. Edits go
// through SetParamValue, LoadPreset, SetString or SetProps; rendering takes its values from the
// caller and just the properties from here. The stored values must stay within kParamDefs, because
// Save writes them as they are and Read refuses any outside. m_lock is held for copying or
// comparing, not for drawing, stream access or calls to the host.
class CTextGenerator final : public INkVideoPlugIn, public INkVideoHostAware, public IPersistStream,
                             public INkVideoParamInfo, public INkVideoPlugInPresets, public INkVideoGenerate,
                             public INkVideoStringState, public INkVideoPlugInPage {
public:
    // The lock has to exist before another method runs. The values start from the same defaults
    // GetParamInfo reports.
    CTextGenerator()
    {
        InitializeCriticalSection(&m_lock);
        for (DWORD i = 0; i < kParams; ++i)
            m_values[i] = kParamDefs[i].fallback;
    }
    ~CTextGenerator()
    {
        if (m_host)
            m_host->Release();
        DeleteCriticalSection(&m_lock);
    }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        // Each base class has its own place in the object, so the static_cast picks the pointer
        // with the right method table. IUnknown goes through INkVideoPlugIn every time, since COM
        // compares that pointer to tell whether two interfaces belong to one object.
        if (!out)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_INkVideoPlugIn)
            *out = static_cast<INkVideoPlugIn*>(this);
        else if (iid == IID_INkVideoHostAware)
            *out = static_cast<INkVideoHostAware*>(this);
        else if (iid == IID_IPersistStream || iid == IID_IPersist)
            *out = static_cast<IPersistStream*>(this);
        else if (iid == IID_INkVideoParamInfo)
            *out = static_cast<INkVideoParamInfo*>(this);
        else if (iid == IID_INkVideoPlugInPresets)
            *out = static_cast<INkVideoPlugInPresets*>(this);
        else if (iid == IID_INkVideoGenerate)
            *out = static_cast<INkVideoGenerate*>(this);
        else if (iid == IID_INkVideoStringState)
            *out = static_cast<INkVideoStringState*>(this);
        else if (iid == IID_INkVideoPlugInPage)
            *out = static_cast<INkVideoPlugInPage*>(this);
        else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(m_refs.AddRef()); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count is kept in a local because m_refs is gone after delete this.
        const LONG n = m_refs.Release();
        if (n == 0)
            delete this;
        return static_cast<ULONG>(n);
    }

    // INkVideoPlugIn
    HRESULT STDMETHODCALLTYPE GetKind(int32_t* kind) override
    {
        if (!kind)
            return E_POINTER;
        *kind = NKVPKIND_GENERATOR;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetParamCount(DWORD* count) override
    {
        if (!count)
            return E_POINTER;
        *count = kParams;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetParamValue(DWORD index, float* value) override
    {
        if (!value)
            return E_POINTER;
        if (index >= kParams)
            return E_INVALIDARG;
        EnterCriticalSection(&m_lock);
        *value = m_values[index];
        LeaveCriticalSection(&m_lock);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetParamValue(DWORD index, float value) override
    {
        // Refuses instead of clamping, so a Size of 0.6 is an error here while WriteState would
        // store it as 0.5.
        if (index >= kParams || !std::isfinite(value) || value < kParamDefs[index].lo || value > kParamDefs[index].hi)
            return E_INVALIDARG;
        EnterCriticalSection(&m_lock);
        m_values[index] = value;
        m_dirty = true;
        LeaveCriticalSection(&m_lock);
        // Called after the lock is released, so a host that has another thread read this object
        // while it records the change does not block on m_lock.
        TellHost();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CheckState(const void* state, DWORD size) override
    {
        // Runs the full check, string included, and stores nothing.
        return Read(state, size, nullptr, nullptr) ? S_OK : E_INVALIDARG;
    }
    // Picks one value out of a block without parsing the string. It checks the head alone and
    // clamps the value, so it is more lenient than CheckState: success here does not mean that
    // Load would accept the block.
    HRESULT STDMETHODCALLTYPE ReadStateParam(const void* state, DWORD size, DWORD index, float* value) override
    {
        if (!value)
            return E_POINTER;
        const auto* p = static_cast<const uint8_t*>(state);
        uint32_t head[3];
        if (!p || index >= kParams || size < kHeadBytes)
            return E_INVALIDARG;
        // memcpy is used because the block is plain bytes and may not be aligned for a uint32_t or
        // a float.
        std::memcpy(head, p, sizeof(head));
        if (head[0] != kTag || head[1] != kVersion || head[2] != kParams)
            return E_INVALIDARG;
        std::memcpy(value, p + 12 + 4 * index, 4);
        *value = Clamp(index, *value);
        return S_OK;
    }
    // Writes a block from the caller's values and this object's current properties, so every block
    // carries the text as it stands now. m_values and the dirty flag are left alone.
    HRESULT STDMETHODCALLTYPE WriteState(const float* values, DWORD count, IStream* out) override
    {
        if (!values || !out || count != kParams)
            return E_INVALIDARG;
        float v[kParams];
        // Clamped so that Read accepts what is written here.
        for (DWORD i = 0; i < kParams; ++i)
            v[i] = Clamp(i, values[i]);
        return Write(v, Props(), out);
    }

    // INkVideoParamInfo
    HRESULT STDMETHODCALLTYPE GetParamInfo(DWORD index, wchar_t* name, DWORD capacity, float* minimum, float* maximum,
                                           float* fallback) override
    {
        if (index >= kParams)
            return E_INVALIDARG;
        // Each output is optional. The capacity check also keeps capacity - 1 from wrapping round
        // at 0.
        if (name && capacity) {
            wcsncpy(name, kParamDefs[index].name, capacity - 1);
            // wcsncpy adds no terminator when it cuts a name short.
            name[capacity - 1] = 0;
        }
        if (minimum)
            *minimum = kParamDefs[index].lo;
        if (maximum)
            *maximum = kParamDefs[index].hi;
        if (fallback)
            *fallback = kParamDefs[index].fallback;
        return S_OK;
    }

    // INkVideoPlugInPresets
    HRESULT STDMETHODCALLTYPE GetPresetCount(DWORD* count) override
    {
        if (!count)
            return E_POINTER;
        *count = static_cast<DWORD>(std::size(kPresets));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPresetName(DWORD index, wchar_t* name, DWORD capacity) override
    {
        if (index >= std::size(kPresets))
            return E_INVALIDARG;
        if (!name || !capacity)
            return E_POINTER;
        wcsncpy(name, kPresets[index].name, capacity - 1);
        name[capacity - 1] = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE LoadPreset(DWORD index) override
    {
        if (index >= std::size(kPresets))
            return E_INVALIDARG;
        // A preset places and colours the text; the words stay the user's.
        EnterCriticalSection(&m_lock);
        for (DWORD i = 0; i < kParams; ++i)
            m_values[i] = kPresets[index].values[i];
        m_props.colour = kPresets[index].colour;
        m_props.back = kPresets[index].back;
        m_dirty = true;
        LeaveCriticalSection(&m_lock);
        return S_OK;
    }

    // INkVideoGenerate
    HRESULT STDMETHODCALLTYPE GenerateFrame(const float* values, DWORD count, void* pixels, int32_t width, int32_t height,
                                            double) override
    {
        // Render relies on these checks: it sizes its buffers from width and height and expects
        // pixels to hold width * height * 4 bytes.
        if (!values || !pixels || count != kParams || width < 1 || height < 1)
            return E_INVALIDARG;
        float v[kParams];
        for (DWORD i = 0; i < kParams; ++i)
            v[i] = Clamp(i, values[i]);
        // Props() hands over a copy, so an edit made on the page while the frame is drawn cannot
        // mix two states in it, and the lock is not held during the drawing. The caller's values
        // are used, not m_values, since they are keyframed.
        Render(Props(), v, static_cast<uint8_t*>(pixels), width, height);
        return S_OK;
    }

    // INkVideoStringState
    HRESULT STDMETHODCALLTYPE GetString(wchar_t* buffer, DWORD* length) override
    {
        if (!length)
            return E_POINTER;
        // One copy serves both the length and the characters, so they agree within a call.
        const std::wstring s = Format(Props());
        // Counted in characters with the terminator. The default properties make 72 characters, so
        // 73 is reported.
        const DWORD need = static_cast<DWORD>(s.size() + 1);
        const bool fits = buffer && *length >= need;
        if (fits)
            std::memcpy(buffer, s.c_str(), need * sizeof(wchar_t));
        *length = need;
        // A null buffer is a question for the length and succeeds. A buffer that is too small gets
        // E_OUTOFMEMORY and is left untouched; in both cases *length tells how much to bring. The
        // text may grow between two calls, so a caller has to be ready to ask again.
        return fits ? S_OK : (buffer ? E_OUTOFMEMORY : S_OK);
    }
    HRESULT STDMETHODCALLTYPE SetString(const wchar_t* value) override
    {
        if (!value)
            return E_POINTER;
        const size_t n = wcslen(value);
        tTEXTPROPS p;
        if (n > kMaxStringChars || !Parse(value, n, &p))
            return E_INVALIDARG;
        // Returns S_FALSE when the string says what is already set.
        return SetProps(p);
    }

    // INkVideoPlugInPage
    HRESULT STDMETHODCALLTYPE CreatePage(HWND parent, int32_t x, int32_t y, HWND* page) override
    {
        if (!page)
            return E_POINTER;
        *page = CreateTextPage(this, parent, x, y);
        return *page ? S_OK : E_FAIL;
    }

    // INkVideoHostAware
    HRESULT STDMETHODCALLTYPE SetHostContext(IUnknown* context) override
    {
        // The new context is counted before the old one is released, so passing the same one again
        // cannot destroy it in between. Null just lets go of the host.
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
        *clsid = CLSID_NkTextGenerator;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsDirty() override { return m_dirty ? S_OK : S_FALSE; }
    HRESULT STDMETHODCALLTYPE Load(IStream* stream) override
    {
        if (!stream)
            return E_POINTER;
        // Read in two steps, as the string's length is known only from the head. Exactly one block
        // is consumed, which leaves the stream at whatever follows it.
        uint8_t head[kHeadBytes];
        ULONG got = 0;
        if (FAILED(stream->Read(head, kHeadBytes, &got)) || got != kHeadBytes)
            return E_FAIL;
        uint32_t chars = 0;
        std::memcpy(&chars, head + kHeadBytes - 4, 4);
        // Checked before the allocation, so a damaged length cannot ask for more than 16384 bytes
        // of characters.
        if (chars > kMaxStringChars)
            return E_INVALIDARG;
        std::vector<uint8_t> block(kHeadBytes + chars * sizeof(wchar_t));
        std::memcpy(block.data(), head, kHeadBytes);
        if (chars && (FAILED(stream->Read(block.data() + kHeadBytes, chars * sizeof(wchar_t), &got)) ||
                      got != chars * sizeof(wchar_t)))
            return E_FAIL;
        float v[kParams];
        tTEXTPROPS p;
        // Everything is checked into locals first; a refused block leaves the object as it was.
        if (!Read(block.data(), static_cast<DWORD>(block.size()), v, &p))
            return E_INVALIDARG;
        EnterCriticalSection(&m_lock);
        std::memcpy(m_values, v, sizeof(v));
        m_props = std::move(p);
        // The object now equals what the stream holds, so there is nothing to save.
        m_dirty = false;
        LeaveCriticalSection(&m_lock);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Save(IStream* stream, BOOL clearDirty) override
    {
        float v[kParams];
        EnterCriticalSection(&m_lock);
        std::memcpy(v, m_values, sizeof(v));
        LeaveCriticalSection(&m_lock);
        const HRESULT hr = Write(v, Props(), stream);
        if (SUCCEEDED(hr) && clearDirty)
            m_dirty = false;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* size) override
    {
        if (!size)
            return E_POINTER;
        // The exact size rather than an upper bound: the default properties take 28 + 72 * 2 = 172
        // bytes.
        size->QuadPart = kHeadBytes + (Format(Props()).size()) * sizeof(wchar_t);
        return S_OK;
    }

    // For the page.
    tTEXTPROPS Props()
    {
        EnterCriticalSection(&m_lock);
        tTEXTPROPS p = m_props;
        LeaveCriticalSection(&m_lock);
        return p;
    }
    // The one way in for edits from the page and from SetString. The limits are those of Parse, so
    // that what is stored here can be read back from a saved state.
    HRESULT SetProps(const tTEXTPROPS& p)
    {
        if (p.text.size() > kMaxTextChars || p.font.empty() || p.font.size() >= LF_FACESIZE)
            return E_INVALIDARG;
        EnterCriticalSection(&m_lock);
        // Comparing the formatted strings covers every property at once, including any added to
        // Format later.
        const bool same = Format(m_props) == Format(p);
        if (!same) {
            m_props = p;
            m_dirty = true;
        }
        LeaveCriticalSection(&m_lock);
        // Without this an edit that changes nothing would still make the host record a change.
        if (same)
            return S_FALSE;
        TellHost();
        return S_OK;
    }

private:
    // The host records the change (a keyframe at the edited time, one undo step) before this returns.
    void TellHost()
    {
        INkVideoHostContext* host = nullptr;
        // The context is kept as a plain IUnknown and asked for the interface at each change; a
        // host that does not offer it is simply not told.
        if (m_host && SUCCEEDED(m_host->QueryInterface(IID_INkVideoHostContext, reinterpret_cast<void**>(&host)))) {
            host->OnParamsChanged();
            host->Release();
        }
    }
    // Checks a whole block and, where the pointers are given, takes its contents out. Unlike
    // ReadStateParam it refuses values out of range. values may be partly filled when it fails, so
    // callers use them on success alone.
    static bool Read(const void* state, DWORD size, float* values, tTEXTPROPS* props)
    {
        const auto* p = static_cast<const uint8_t*>(state);
        if (!p || size < kHeadBytes)
            return false;
        uint32_t head[3], chars = 0;
        std::memcpy(head, p, sizeof(head));
        std::memcpy(&chars, p + kHeadBytes - 4, 4);
        // The length limit is tested before it enters the size sum. The size must match exactly,
        // so extra bytes after the string refuse the block too.
        if (head[0] != kTag || head[1] != kVersion || head[2] != kParams || chars > kMaxStringChars ||
            size != kHeadBytes + chars * sizeof(wchar_t))
            return false;
        for (DWORD i = 0; i < kParams; ++i) {
            float v;
            std::memcpy(&v, p + 12 + 4 * i, 4);
            if (!std::isfinite(v) || v < kParamDefs[i].lo || v > kParamDefs[i].hi)
                return false;
            if (values)
                values[i] = v;
        }
        std::wstring s(chars, L'\0');
        if (chars)
            std::memcpy(s.data(), p + kHeadBytes, chars * sizeof(wchar_t));
        return Parse(s.c_str(), s.size(), props);
    }
    // Writes the layout Read expects: tag, version, count, the values, the string length, the
    // characters. It does not check the values, so callers pass ones already in range. After a
    // failed write the remaining parts are skipped and that error is returned.
    static HRESULT Write(const float* values, const tTEXTPROPS& props, IStream* stream)
    {
        if (!stream)
            return E_POINTER;
        const std::wstring s = Format(props);
        const uint32_t head[3] = {kTag, kVersion, kParams};
        // Counted without a terminator; Read takes the length from here.
        const uint32_t chars = static_cast<uint32_t>(s.size());
        HRESULT hr = stream->Write(head, sizeof(head), nullptr);
        if (SUCCEEDED(hr))
            hr = stream->Write(values, 4 * kParams, nullptr);
        if (SUCCEEDED(hr))
            hr = stream->Write(&chars, 4, nullptr);
        if (SUCCEEDED(hr) && chars)
            hr = stream->Write(s.data(), chars * sizeof(wchar_t), nullptr);
        return hr;
    }

    CNkRefCount m_refs;
    CRITICAL_SECTION m_lock;   // the render threads read what the page writes
    // Guarded by m_lock, like m_props, and kept within the ranges of kParamDefs.
    float m_values[kParams] = {};
    tTEXTPROPS m_props;
    // Counted; released by the destructor or when SetHostContext replaces it.
    IUnknown* m_host = nullptr;
    bool m_dirty = false;
};

// ---- the page ----------------------------------------------------------------------------------

const wchar_t kPageClass[] = L"Tovin.TextMediaPage";
// The control ids, which PageProc receives in the low word of WM_COMMAND's wParam.
enum : int {
    IDC_TEXTPAGE_TEXT = 100,
    IDC_TEXTPAGE_FONT = 101,
    IDC_TEXTPAGE_COLOR = 102,
    IDC_TEXTPAGE_BACK = 103,
};
constexpr int kPageWidth = 300;
constexpr int kPageHeight = 126;

// One per page window, kept in its GWLP_USERDATA and deleted on WM_NCDESTROY.
struct tTEXTPAGE {
    CTextGenerator* generator;   // counted
    // True while CreateTextPage builds the page, so a change notice from the edit box during that
    // time is not taken for an edit by the user.
    bool filling;
};

// A colour chooser's custom colours live as long as the program.
COLORREF g_CustomColours[16];

// A COLORREF holds red in its low byte, the other way round from AARRGGBB, and has no alpha:
// 0xFFFF8000 becomes 0x000080FF.
COLORREF ToColorRef(uint32_t argb)
{
    return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}

void ChooseColour(HWND page, tTEXTPAGE* d, bool back)
{
    tTEXTPROPS p = d->generator->Props();
    // Refers into the local copy p; the generator sees nothing until SetProps, so cancelling the
    // dialog changes nothing.
    uint32_t& target = back ? p.back : p.colour;
    CHOOSECOLORW cc{};
    cc.lStructSize = sizeof(cc);
    cc.hwndOwner = page;
    cc.rgbResult = ToColorRef(target);
    cc.lpCustColors = g_CustomColours;
    cc.Flags = CC_RGBINIT | CC_FULLOPEN;
    if (!ChooseColorW(&cc))
        return;
    // A background chosen while it was clear becomes opaque: choosing one means wanting to see it.
    uint32_t alpha = target & 0xFF000000u;
    if (back && alpha == 0)
        alpha = 0xFF000000u;
    // The dialog knows no alpha, so the old one is put back: choosing red for a background of
    // 0xB0000000 gives 0xB0FF0000.
    target = alpha | (GetRValue(cc.rgbResult) << 16) | (GetGValue(cc.rgbResult) << 8) | GetBValue(cc.rgbResult);
    (void)d->generator->SetProps(p);
}

void ChooseFace(HWND page, tTEXTPAGE* d)
{
    tTEXTPROPS p = d->generator->Props();
    LOGFONTW lf{};
    // The structure starts zeroed and at most 31 characters are copied, so the name stays
    // terminated.
    wcsncpy(lf.lfFaceName, p.font.c_str(), LF_FACESIZE - 1);
    lf.lfWeight = p.bold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = p.italic;
    // Just gives the dialog a size for its sample. CF_NOSIZESEL leaves size out of the choice, as
    // it is a keyframed value here.
    lf.lfHeight = -24;
    CHOOSEFONTW cf{};
    cf.lStructSize = sizeof(cf);
    cf.hwndOwner = page;
    cf.lpLogFont = &lf;
    cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_NOSIZESEL;
    // The dialog can close without a face chosen, and SetProps would refuse an empty name.
    if (!ChooseFontW(&cf) || !lf.lfFaceName[0])
        return;
    p.font = lf.lfFaceName;
    // The state knows bold or not, so weights are split at 600: a semibold face counts as bold, a
    // medium one of 500 does not.
    p.bold = lf.lfWeight >= FW_SEMIBOLD;
    p.italic = lf.lfItalic != 0;
    (void)d->generator->SetProps(p);
}

LRESULT CALLBACK PageProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    // Null until WM_NCCREATE has stored it and again after WM_NCDESTROY, so the cases below test
    // it before use.
    auto* d = reinterpret_cast<tTEXTPAGE*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (msg) {
    case WM_NCCREATE:
        SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams));
        break;
    case WM_COMMAND:
        if (!d)
            break;
        switch (LOWORD(wp)) {
        case IDC_TEXTPAGE_TEXT:
            if (HIWORD(wp) == EN_CHANGE && !d->filling) {
                HWND edit = reinterpret_cast<HWND>(lp);
                const int n = GetWindowTextLengthW(edit);
                // One more than the length, because GetWindowTextW also writes a terminator; the
                // resize below drops it again.
                std::wstring text(static_cast<size_t>(std::max(n, 0)) + 1, L'\0');
                GetWindowTextW(edit, text.data(), n + 1);
                text.resize(static_cast<size_t>(std::max(n, 0)));
                // The edit box breaks lines with CR LF; the state keeps LF.
                text.erase(std::remove(text.begin(), text.end(), L'\r'), text.end());
                // Starts from the current properties so that the font and colours survive a change
                // of the text.
                tTEXTPROPS p = d->generator->Props();
                p.text = text;
                (void)d->generator->SetProps(p);
            }
            return 0;
        case IDC_TEXTPAGE_FONT:
            ChooseFace(hwnd, d);
            return 0;
        case IDC_TEXTPAGE_COLOR:
        case IDC_TEXTPAGE_BACK:
            ChooseColour(hwnd, d, LOWORD(wp) == IDC_TEXTPAGE_BACK);
            return 0;
        }
        break;
    case WM_NCDESTROY:
        // The last message a window gets, so the page's reference and its data end here. The
        // release may destroy the generator if the host has already let go of it.
        if (d) {
            d->generator->Release();
            delete d;
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        }
        break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

HWND CreateTextPage(CTextGenerator* generator, HWND parent, int32_t x, int32_t y)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = PageProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kPageClass;
    // The class stays registered after the first page, so a later page finding it there is no
    // failure.
    if (!RegisterClassW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return nullptr;
    auto* d = new (std::nothrow) tTEXTPAGE{generator, true};
    if (!d)
        return nullptr;
    // The page's own reference, which keeps the generator alive as long as the window can call it.
    generator->AddRef();
    HWND page = CreateWindowExW(WS_EX_CONTROLPARENT, kPageClass, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, x, y,
                                kPageWidth, kPageHeight, parent, nullptr, GetModuleHandleW(nullptr), d);
    if (!page) {
        generator->Release();
        delete d;
        return nullptr;
    }
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    HWND edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"Edit", nullptr,
                                WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL |
                                    ES_WANTRETURN,
                                8, 4, kPageWidth - 16, 84, page,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_TEXTPAGE_TEXT)), nullptr, nullptr);
    // Limits what can be typed or pasted. The count includes the CR characters PageProc strips, so
    // the text stored from typing stays within what SetProps accepts.
    SendMessageW(edit, EM_LIMITTEXT, kMaxTextChars, 0);
    const struct {
        int id;
        const wchar_t* text;
    } buttons[] = {{IDC_TEXTPAGE_FONT, L"Font..."}, {IDC_TEXTPAGE_COLOR, L"Text Color..."},
                   {IDC_TEXTPAGE_BACK, L"Background..."}};
    // The buttons are 92 wide at steps of 96, starting at 8, 104 and 200. The last ends at 292,
    // leaving the same margin of 8 on the right of the page.
    int bx = 8;
    for (const auto& b : buttons) {
        HWND button = CreateWindowExW(0, L"Button", b.text, WS_CHILD | WS_VISIBLE | WS_TABSTOP, bx, 94, 92, 24, page,
                                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(b.id)), nullptr, nullptr);
        SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
        bx += 96;
    }
    SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    // The edit box shows line breaks as CR LF.
    std::wstring shown;
    // Undone by PageProc, which strips the CRs again: "A", LF, "B" is shown as "A", CR, LF, "B"
    // and stored as it was.
    for (wchar_t c : generator->Props().text) {
        if (c == L'\n')
            shown += L'\r';
        shown += c;
    }
    SetWindowTextW(edit, shown.c_str());
    // From here on a change in the edit box is the user's and goes to the generator.
    d->filling = false;
    return page;
}

} // namespace

HRESULT NkTextGenerator_Create(void** out)
{
    if (!out)
        return E_POINTER;
    // The nothrow form returns null when memory runs out, so the failure can leave as an HRESULT.
    auto* p = new (std::nothrow) CTextGenerator();
    if (!p)
        return E_OUTOFMEMORY;
    *out = static_cast<INkVideoPlugIn*>(p);
    // No AddRef is made here: the caller takes over the count the object was created with and
    // gives it up with Release.
    return S_OK;
}
