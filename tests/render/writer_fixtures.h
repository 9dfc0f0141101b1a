// What the render tests share: the manager's render side, readers of written files and a progress
// sink that counts and can stop a writer (the folder listing is the media fixtures').
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "media/media_fixtures.h"
#include "nkfileio.h"
#include "nkfilewrite.h"

namespace fixtures {

// The file-I/O manager with its render side, released with the object.
class RenderManager {
public:
    RenderManager();
    ~RenderManager();
    INkFileIOManager* Manager() const { return m_manager; }
    INkFileIORender* Render() const { return m_render; }
    // The class of a type found by its identifier ("wav", "w64", "avi").
    INkWriteFileClass* Class(const wchar_t* identifier) const;
    int32_t Type(const wchar_t* identifier) const;
    int32_t TemplateIndex(const wchar_t* identifier, const wchar_t* name) const;
    // The first stream of a type of a file, through the file's own reader (null when it does not read).
    INkMediaStream* OpenStream(const std::wstring& path, int32_t type) const;

private:
    INkFileIOManager* m_manager = nullptr;
    INkFileIORender* m_render = nullptr;
};

// The names of a type's templates, in the order Render As lists them.
std::vector<std::wstring> TemplateNames(INkFileIORender* types, int32_t type);

// Counts what a writer reports; stops it (0x8004E00C) once done reaches stopAt (-1: never).
class CountingProgress : public IRenderProgress {
public:
    explicit CountingProgress(int64_t stopAt = -1) : m_stopAt(stopAt) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --m_refs; }
    HRESULT STDMETHODCALLTYPE Begin(int64_t total) override
    {
        m_total = total;
        ++m_begins;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reserved4(void*, void*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetTotal(int64_t total) override
    {
        m_total = total;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetProgress(int64_t done) override
    {
        m_last = done;
        ++m_reports;
        return m_stopAt >= 0 && done >= m_stopAt ? NKFIO_E_CANCELLED : S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryCancel() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Reserved8(void*, void*) override { return S_OK; }

    int64_t m_stopAt;
    int64_t m_total = -1, m_last = -1;
    int m_reports = 0, m_begins = 0;
    ULONG m_refs = 1;
};

} // namespace fixtures
