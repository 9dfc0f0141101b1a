// The presets of video plug-ins: a plug-in's own first, the user's (kept by the kernel for the
// plug-in's class) after them.
#include "model/video_fx.h"

#include <string.h>
#include <wchar.h>

#include "nkvideofx.h"

namespace {

// Presents a plug-in's own presets and the user's stored ones as one list with one set of names.
// Own presets are read through INkVideoPlugInPresets and take indexes 0 to own - 1; the kernel's
// NkDSFilter functions serve the rest, with own subtracted from the index. Loading tries the own
// presets first, so an own preset hides a user preset of the same name, while saving and deleting
// refuse own names. No interface is held between calls.
constexpr NKRESULT kPastEnd = static_cast<NKRESULT>(0x8004E00A);
constexpr int kNameChars = 260;

// Null when the plug-in is null or lacks the interface, which callers read as having no own
// presets. Otherwise the caller holds a reference and must release it.
INkVideoPlugInPresets* OwnPresets(IUnknown* plugin)
{
    INkVideoPlugInPresets* own = nullptr;
    if (!plugin || FAILED(plugin->QueryInterface(IID_INkVideoPlugInPresets, reinterpret_cast<void**>(&own))))
        return nullptr;
    return own;
}

int NKCALL AddName(void* context, int32_t, const wchar_t* name)
{
    static_cast<std::vector<std::wstring>*>(context)->emplace_back(name);
    return 1;
}

} // namespace

int32_t VideoFxPreset_GetOwnCount(IUnknown* plugin)
{
    INkVideoPlugInPresets* own = OwnPresets(plugin);
    if (!own)
        return 0;
    DWORD n = 0;
    if (FAILED(own->GetPresetCount(&n)))
        n = 0;
    own->Release();
    return static_cast<int32_t>(n);
}

// Exact, case-sensitive comparison; the first match ends the loop, and -1 means no match.
int32_t VideoFxPreset_FindOwn(IUnknown* plugin, const wchar_t* name)
{
    INkVideoPlugInPresets* own = OwnPresets(plugin);
    // With a null name the interface may already be held, so it is released on this path too.
    if (!own || !name)
        return own ? (own->Release(), -1) : -1;
    DWORD n = 0;
    own->GetPresetCount(&n);
    int32_t found = -1;
    for (DWORD i = 0; i < n && found < 0; ++i) {
        wchar_t text[kNameChars] = L"";
        if (SUCCEEDED(own->GetPresetName(i, text, kNameChars)) && wcscmp(text, name) == 0)
            found = static_cast<int32_t>(i);
    }
    own->Release();
    return found;
}

int32_t VideoFxPreset_GetCount(IUnknown* plugin, IUnknown* persist)
{
    int32_t user = 0;
    if (NK_FAILED(NkDSFilter_GetPresetCount(persist, &user, 1)))
        return 0;
    return user + VideoFxPreset_GetOwnCount(plugin);
}

void VideoFxPreset_GetNames(IUnknown* plugin, IUnknown* persist, std::vector<std::wstring>* names)
{
    names->clear();
    if (INkVideoPlugInPresets* own = OwnPresets(plugin)) {
        DWORD n = 0;
        if (FAILED(own->GetPresetCount(&n)))
            n = 0;
        for (DWORD i = 0; i < n; ++i) {
            wchar_t text[kNameChars] = L"";
            // The entry is added even when the call fails, so positions in the vector keep
            // matching preset indexes.
            own->GetPresetName(i, text, kNameChars);
            names->emplace_back(text);
        }
        own->Release();
    }
    NkDSFilter_EnumPresetNames(persist, AddName, names, 1);
}

NKRESULT VideoFxPreset_GetName(IUnknown* plugin, IUnknown* persist, int32_t index, wchar_t* buffer, int32_t* length)
{
    const int32_t own = VideoFxPreset_GetOwnCount(plugin);
    if (index < 0)
        return kPastEnd;
    // With 3 own presets, index 4 is user preset 1.
    if (own == 0 || index >= own) {
        int32_t user = 0;
        NkDSFilter_GetPresetCount(persist, &user, 1);
        if (index - own >= user)
            return kPastEnd;
        return NkDSFilter_GetPresetName(persist, index - own, buffer, length, 1);
    }
    INkVideoPlugInPresets* presets = OwnPresets(plugin);
    wchar_t text[kNameChars] = L"";
    const HRESULT hr = presets ? presets->GetPresetName(static_cast<DWORD>(index), text, kNameChars) : E_NOINTERFACE;
    if (presets)
        presets->Release();
    if (FAILED(hr))
        return hr;
    // The length comes in as the buffer size in characters and goes out as the characters copied,
    // without the terminator: with 5, "Sepia tone" becomes "Sepi" and 4.
    if (buffer && length && *length > 0) {
        wcsncpy(buffer, text, static_cast<size_t>(*length) - 1);
        // wcsncpy leaves a cut-off copy without a terminator.
        buffer[*length - 1] = 0;
        *length = static_cast<int32_t>(wcslen(buffer));
    } else if (length) {
        *length = 0;
    }
    return NK_S_OK;
}

NKRESULT VideoFxPreset_Load(IUnknown* plugin, IUnknown* persist, const wchar_t* name)
{
    const int32_t own = VideoFxPreset_FindOwn(plugin, name);
    if (own >= 0) {
        INkVideoPlugInPresets* presets = OwnPresets(plugin);
        const HRESULT hr = presets ? presets->LoadPreset(static_cast<DWORD>(own)) : E_NOINTERFACE;
        if (presets)
            presets->Release();
        return hr;
    }
    return NkDSFilter_LoadPreset(persist, name, 1);
}

NKRESULT VideoFxPreset_Save(IUnknown* plugin, IUnknown* persist, const wchar_t* name)
{
    if (VideoFxPreset_FindOwn(plugin, name) >= 0)
        return VIDEOFXPRESET_E_OWN;
    return NkDSFilter_SavePreset(persist, name, 1);
}

NKRESULT VideoFxPreset_Delete(IUnknown* plugin, IUnknown* persist, const wchar_t* name)
{
    if (VideoFxPreset_FindOwn(plugin, name) >= 0)
        return VIDEOFXPRESET_E_OWN;
    return NkDSFilter_DeletePreset(persist, name, 1);
}

