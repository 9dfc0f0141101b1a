/*
 * Gives the render tests access to the file-I/O manager: looking up writer classes and templates
 * by text, and opening streams of written files. The constructor obtains the manager and then its
 * render interface, and the lookups go through that pair. Failures come back as null, -1 or an
 * empty list, so a test sees them in the value it checks.
 */
#include "render/writer_fixtures.h"

#include <algorithm>

namespace fixtures {

RenderManager::RenderManager()
{
    void* m = nullptr;
    if (SUCCEEDED(NkFileIO_CreateFileIOManagerKeyedEx2(&m, nullptr, 0, 0)) && m) {
        m_manager = static_cast<INkFileIOManager*>(m);
        m_manager->QueryInterface(IID_INkFileIORender, reinterpret_cast<void**>(&m_render));
    }
}

RenderManager::~RenderManager()
{
    if (m_render)
        m_render->Release();
    if (m_manager)
        m_manager->Release();
}

// The caller owns the returned reference and must release it, as Type does.
INkWriteFileClass* RenderManager::Class(const wchar_t* identifier) const
{
    INkWriteFileClass* c = nullptr;
    if (m_render)
        m_render->FindClassByText(identifier, &c);
    return c;
}

int32_t RenderManager::Type(const wchar_t* identifier) const
{
    INkWriteFileClass* c = Class(identifier);
    int32_t type = -1;
    if (c) {
        c->GetTypeIndex(&type);
        c->Release();
    }
    return type;
}

int32_t RenderManager::TemplateIndex(const wchar_t* identifier, const wchar_t* name) const
{
    int32_t index = -1;
    // An unknown identifier reaches FindTemplate as type -1.
    if (m_render)
        m_render->FindTemplate(Type(identifier), name, &index);
    return index;
}

std::vector<std::wstring> TemplateNames(INkFileIORender* types, int32_t type)
{
    std::vector<std::wstring> names;
    int32_t count = 0;
    if (!types || FAILED(types->GetTemplateCount(type, &count)))
        return names;
    for (int32_t i = 0; i < count; ++i) {
        // Cleared on each pass, so a name that can't be read adds an empty entry and later names
        // keep their index.
        wchar_t name[260] = L"";
        types->GetTemplateName(type, i, name, 260);
        names.push_back(name);
    }
    return names;
}

INkMediaStream* RenderManager::OpenStream(const std::wstring& path, int32_t type) const
{
    INkFileReader* reader = nullptr;
    if (!m_manager || FAILED(m_manager->OpenReader(path.c_str(), &reader)) || !reader)
        return nullptr;
    int32_t stream = -1;
    INkMediaStream* s = nullptr;
    // The stream by its number in the file (with a type given, the number counts within the type).
    if (SUCCEEDED(reader->GetStreamOfType(0, type, &stream)) && stream >= 0)
        reader->CreateStream(&s, -1, stream, 0, 0, nullptr);
    // The caller gets only the stream to release; the reader's reference ends here on success and
    // failure alike.
    reader->Release();
    return s;
}

HRESULT STDMETHODCALLTYPE CountingProgress::QueryInterface(REFIID iid, void** out)
{
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IRenderProgress)) {
        *out = this;
        // Counted for form only: Release never deletes the object, so a sink can be a local
        // variable that must outlive its writer's use of it.
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

} // namespace fixtures
