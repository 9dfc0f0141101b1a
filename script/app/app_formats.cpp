// The application object's file-format operations: the file types that render, their names, what
// they write, their templates and a template's values as a stream a render can take back.
#include "script/app/app_common.h"
#include "script/script_objects.h"

#include <objbase.h>
#include <string.h>

#include <string>

#include "media/media.h"
#include "nkfilewrite.h"

namespace {

// The render side of the application's file-I/O manager (a counted reference), or null.
INkFileIORender* RenderTypes()
{
    INkFileIOManager* manager = Media_GetFileIOManager();
    INkFileIORender* types = nullptr;
    if (manager && FAILED(manager->QueryInterface(IID_INkFileIORender, reinterpret_cast<void**>(&types))))
        types = nullptr;
    return types;
}

// Holds the render types and, when asked, the class of a class id named by an argument.
struct tFORMATS {
    INkFileIORender* types = nullptr;
    INkWriteFileClass* cls = nullptr;
    ~tFORMATS()
    {
        if (cls)
            cls->Release();
        if (types)
            types->Release();
    }
};

HRESULT NoManager(tDISPCALL& c, HRESULT hr = NK_E_FAIL)
{
    return c.Fail(hr, L"No file formats are installed.");
}

// The render types; then, when index is not negative, the class its argument names.
HRESULT Bind(tDISPCALL& c, tFORMATS& f, int classIndex, HRESULT noManager = NK_E_FAIL)
{
    GUID clsid = {};
    if (classIndex >= 0)
        SCRIPT_CHECK(c.ClassId(classIndex, &clsid));
    f.types = RenderTypes();
    if (!f.types)
        return NoManager(c, noManager);
    if (classIndex >= 0 && (FAILED(f.types->FindClass(clsid, &f.cls)) || !f.cls))
        return c.Fail(NK_E_FAIL, L"No file format has that class id.");
    return S_OK;
}

// The type index of a class, which the template operations take.
HRESULT TypeOf(tDISPCALL& c, tFORMATS& f, int32_t* type)
{
    if (FAILED(f.cls->GetTypeIndex(type)))
        return c.Fail(NK_E_FAIL, L"The file format has no type.");
    return S_OK;
}

HRESULT GetFileFormatCount(CDispatchObject*, tDISPCALL& c)
{
    tFORMATS f;
    SCRIPT_CHECK(Bind(c, f, -1));
    int32_t count = 0;
    SCRIPT_CHECK(f.types->GetTypeCount(&count));
    return c.ReturnInt32(count);
}

// The type index of the class: the number the template operations take.
HRESULT GetFormatValue(CDispatchObject*, tDISPCALL& c)
{
    tFORMATS f;
    SCRIPT_CHECK(Bind(c, f, 0));
    int32_t type = 0;
    SCRIPT_CHECK(TypeOf(c, f, &type));
    return c.ReturnInt32(type);
}

// What the class writes: 1 audio, 2 video, 3 both.
HRESULT GetFormatClassInfo(CDispatchObject*, tDISPCALL& c)
{
    tFORMATS f;
    SCRIPT_CHECK(Bind(c, f, 0));
    uint32_t flags = 0;
    SCRIPT_CHECK(f.cls->GetStreamFlags(&flags));
    return c.ReturnInt32(static_cast<int32_t>(flags));
}

// The description ("Wave (Microsoft)") and the file patterns ("*.wav") of a class.
HRESULT GetFormatNames(CDispatchObject* self, tDISPCALL& c)
{
    tFORMATS f;
    SCRIPT_CHECK(Bind(c, f, 0));
    wchar_t name[260] = {}, patterns[260] = {};
    if (FAILED(f.cls->GetDescription(name, 260)) || FAILED(f.cls->GetPatterns(patterns, 260)))
        return c.Fail(NK_E_FAIL, L"The file format's names could not be read.");
    name[259] = patterns[259] = 0;
    auto* record = new (std::nothrow) CDispatchRecord(self->Owner());
    if (!record)
        return E_OUTOFMEMORY;
    record->AddText(L"Name", name);
    record->AddText(L"Patterns", patterns);
    return c.ReturnObject(record);
}

// The class id of the type at an index, in registry form.
HRESULT GetFormatByIndex(CDispatchObject*, tDISPCALL& c)
{
    int32_t index = 0;
    SCRIPT_CHECK(c.Int32(0, &index));
    tFORMATS f;
    SCRIPT_CHECK(Bind(c, f, -1));
    GUID clsid = {};
    if (FAILED(f.types->GetClass(index, &f.cls)) || !f.cls || FAILED(f.cls->GetClassId(&clsid)))
        return ScriptApp_OutOfRange(c, L"The file format index");
    wchar_t text[40] = {};
    StringFromGUID2(clsid, text, 40);
    return c.ReturnText(text);
}

// The arguments of the template operations: type index and template index, both checked.
HRESULT TemplateArgs(tDISPCALL& c, tFORMATS& f, int32_t* type, int32_t* index)
{
    SCRIPT_CHECK(c.Int32(0, type));
    SCRIPT_CHECK(c.Int32(1, index));
    SCRIPT_CHECK(Bind(c, f, -1));
    int32_t types = 0, templates = 0;
    if (FAILED(f.types->GetTypeCount(&types)) || *type < 0 || *type >= types)
        return ScriptApp_OutOfRange(c, L"The file format index");
    if (FAILED(f.types->GetTemplateCount(*type, &templates)) || *index < 0 || *index >= templates)
        return ScriptApp_OutOfRange(c, L"The template index");
    return S_OK;
}

HRESULT GetTemplateName(CDispatchObject*, tDISPCALL& c)
{
    tFORMATS f;
    int32_t type = 0, index = 0;
    SCRIPT_CHECK(TemplateArgs(c, f, &type, &index));
    wchar_t name[260] = {};
    if (FAILED(f.types->GetTemplateName(type, index, name, 260)))
        return c.Fail(NK_E_FAIL, L"The template's name could not be read.");
    name[259] = 0;
    return c.ReturnText(name);
}

// Whether a template has audio (kind 1) or video (kind 2).
HRESULT GetFormatFlags(CDispatchObject*, tDISPCALL& c)
{
    int32_t kind = 0;
    SCRIPT_CHECK(c.Int32(2, &kind));
    if (kind != 1 && kind != 2)
        return c.Fail(NK_E_FAIL, L"Kind 1 (audio) or 2 (video).");
    tFORMATS f;
    int32_t type = 0, index = 0;
    SCRIPT_CHECK(TemplateArgs(c, f, &type, &index));
    int32_t value = 0;
    if (FAILED(f.types->GetTemplateAttribute(type, index, kind == 1 ? NKFIO_TATTR_AUDIO : NKFIO_TATTR_VIDEO, &value,
                                             sizeof value)))
        value = 0;
    return c.ReturnInt32(value);
}

// The class's settings (after selecting a template, unless the index is -1) as a memory stream, and
// its size: the custom template data a render takes back.
HRESULT GetTemplateData(CDispatchObject* self, tDISPCALL& c)
{
    int32_t index = -1;
    SCRIPT_CHECK(c.Int32(1, &index, -1));
    tFORMATS f;
    SCRIPT_CHECK(Bind(c, f, 0, E_UNEXPECTED));
    int32_t type = 0;
    SCRIPT_CHECK(TypeOf(c, f, &type));
    if (index != -1) {
        int32_t templates = 0;
        if (FAILED(f.types->GetTemplateCount(type, &templates)) || index < 0 || index >= templates)
            return ScriptApp_OutOfRange(c, L"The template index");
        SCRIPT_CHECK(f.types->SelectTemplate(type, index));
    }
    int32_t selected = 0;
    SCRIPT_CHECK(f.types->GetSelectedTemplate(type, &selected));
    tNKCUSTOMTEMPLATE values;
    memset(&values, 0, sizeof values);
    SCRIPT_CHECK(f.types->GetTemplateValues(type, selected, &values));
    IStream* stream = nullptr;
    SCRIPT_CHECK(CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    ULONG written = 0;
    HRESULT hr = stream->Write(&values, sizeof values, &written);
    ULARGE_INTEGER end = {};
    LARGE_INTEGER zero = {};
    if (SUCCEEDED(hr))
        hr = stream->Seek(zero, STREAM_SEEK_END, &end);
    if (SUCCEEDED(hr))
        hr = stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    auto* record = SUCCEEDED(hr) ? new (std::nothrow) CDispatchRecord(self->Owner()) : nullptr;
    if (SUCCEEDED(hr) && !record)
        hr = E_OUTOFMEMORY;
    if (FAILED(hr)) {
        stream->Release();
        return hr;
    }
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_UNKNOWN;
    V_UNKNOWN(&v) = stream;
    record->Add(L"Stream", v);
    stream->Release();
    record->AddInt32(L"Size", static_cast<int32_t>(end.LowPart));
    return c.ReturnObject(record);
}


// Two templates' values agree (their names and descriptions aside).
bool SameValues(const tNKCUSTOMTEMPLATE& a, const tNKCUSTOMTEMPLATE& b)
{
    return a.bAudio == b.bAudio && a.nRate == b.nRate && a.wBits == b.wBits && a.nChannels == b.nChannels &&
           a.bFloat == b.bFloat && a.nSplitCount == b.nSplitCount && a.bVideo == b.bVideo && a.nWidth == b.nWidth &&
           a.nHeight == b.nHeight && a.dFrameRate == b.dFrameRate && a.dPixelAspect == b.dPixelAspect &&
           a.nFieldOrder == b.nFieldOrder;
}

// The template of a type whose values a stream holds (as GetTemplateData wrote them): the one of
// the same name first, else the first with the same values; -1 when none.
HRESULT TemplateOfData(INkFileIORender* types, int32_t type, IStream* data, int32_t* index)
{
    *index = -1;
    tNKCUSTOMTEMPLATE wanted;
    memset(&wanted, 0, sizeof wanted);
    LARGE_INTEGER zero = {};
    ULONG read = 0;
    HRESULT hr = data->Seek(zero, STREAM_SEEK_SET, nullptr);
    if (SUCCEEDED(hr))
        hr = data->Read(&wanted, sizeof wanted, &read);
    if (FAILED(hr) || read != sizeof wanted)
        return E_INVALIDARG;
    wanted.szName[NKFIO_CUSTOM_NAME_CHARS] = 0;
    int32_t count = 0;
    SCRIPT_CHECK(types->GetTemplateCount(type, &count));
    for (int pass = 0; pass < 2 && *index < 0; ++pass) {
        for (int32_t i = 0; i < count && *index < 0; ++i) {
            tNKCUSTOMTEMPLATE have;
            memset(&have, 0, sizeof have);
            if (FAILED(types->GetTemplateValues(type, i, &have)) || !SameValues(have, wanted))
                continue;
            have.szName[NKFIO_CUSTOM_NAME_CHARS] = 0;
            if (pass == 1 || wcscmp(have.szName, wanted.szName) == 0)
                *index = i;
        }
    }
    return S_OK;
}

}  // namespace

HRESULT ScriptFormats_RenderType(tDISPCALL& c, const GUID* clsid, int32_t templateIndex, IStream* data,
                                 std::wstring* type)
{
    type->clear();
    if (!clsid)
        return S_OK;
    tFORMATS f;
    f.types = RenderTypes();
    if (!f.types)
        return NoManager(c);
    if (FAILED(f.types->FindClass(*clsid, &f.cls)) || !f.cls)
        return c.Fail(NK_E_FAIL, L"No file format has that class id.");
    wchar_t identifier[64] = {};
    int32_t typeIndex = 0;
    if (FAILED(f.cls->GetIdentifier(identifier, 64)) || FAILED(f.cls->GetTypeIndex(&typeIndex)))
        return c.Fail(NK_E_FAIL, L"The file format has no type.");
    identifier[63] = 0;
    *type = identifier;
    if (templateIndex == -1 && data) {
        if (FAILED(TemplateOfData(f.types, typeIndex, data, &templateIndex)))
            return c.Fail(E_INVALIDARG, L"The template data is not the values of a template.");
        if (templateIndex < 0)
            return c.Fail(NK_E_FAIL, L"No template of the file format has the values of the template data.");
    }
    if (templateIndex == -1)
        return S_OK;
    int32_t templates = 0;
    if (FAILED(f.types->GetTemplateCount(typeIndex, &templates)) || templateIndex < 0 || templateIndex >= templates)
        return ScriptApp_OutOfRange(c, L"The template index");
    wchar_t name[260] = {};
    if (FAILED(f.types->GetTemplateName(typeIndex, templateIndex, name, 260)))
        return c.Fail(NK_E_FAIL, L"The template's name could not be read.");
    name[259] = 0;
    *type += L";";
    *type += name;
    return S_OK;
}

const tDISPMEMBER ScriptApp_FormatMembers[] = {
    {L"GetFileFormatCount", 177, GetFileFormatCount, nullptr},
    {L"GetFormatValue", 178, GetFormatValue, nullptr},
    {L"GetFormatClassInfo", 179, GetFormatClassInfo, nullptr},
    {L"GetFormatNames", 180, GetFormatNames, nullptr},
    {L"GetFormatByIndex", 181, GetFormatByIndex, nullptr},
    {L"GetTemplateName", 182, GetTemplateName, nullptr},
    {L"GetFormatFlags", 183, GetFormatFlags, nullptr},
    {L"GetTemplateData", 184, GetTemplateData, nullptr},
    {nullptr, 0, nullptr, nullptr},
};
