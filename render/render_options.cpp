// The video render options of render templates and their ".vpti" preset files.
#include "render/render_options.h"

#include <shlobj.h>
#include <string.h>
#include <wchar.h>

#include <new>
#include <string>

#include "include/videoformat.h"
#include "model/video_ctx.h"
#include "nksync.h"
#include "render/render_request.h"

namespace {

// A name as a file name: the characters no file name holds become "_", and trailing dots and
// blanks go.
std::wstring ValidFileName(const wchar_t* name)
{
    std::wstring out;
    // A null name gives an empty result, and the name is cut at 259 characters. "CD: 44.1/16."
    // comes out as "CD_ 44.1_16": the colon and slash are replaced here, and the final dot goes in
    // the next loop.
    for (const wchar_t* p = name; p && *p && out.size() < 259; ++p)
        out += (*p < 32 || wcschr(L"\\/:*?\"<>|", *p)) ? L'_' : *p;
    while (!out.empty() && (out.back() == L'.' || out.back() == L' '))
        out.pop_back();
    return out;
}

// Serves GetData and GetFallback, which hold the lock around it. A null buffer is a size query
// answered with 48. A larger buffer is accepted and *size comes back as 48; a smaller one fails
// and leaves *size as it was.
NKRESULT Copy(const tRENDEROPTIONS& from, void* buffer, uint32_t* size)
{
    if (!size)
        return NK_E_POINTER;
    if (!buffer) {
        *size = sizeof(tRENDEROPTIONS);
        return NK_S_OK;
    }
    if (*size < sizeof(tRENDEROPTIONS))
        return NK_E_PRESETSIZE;
    memcpy(buffer, &from, sizeof(from));
    *size = sizeof(tRENDEROPTIONS);
    return NK_S_OK;
}

} // namespace

ULONG CRenderOptions::Release()
{
    // The count is kept in a local because the members are gone once the object deletes itself.
    const LONG left = InterlockedDecrement(&m_refs);
    if (!left)
        delete this;
    return static_cast<ULONG>(left);
}

// The four preset functions below agree on a file because they all build its path here, from the
// type's template folder and the cleaned name.
NKRESULT RenderOptions_GetPresetPath(INkWriteFileClass* cls, const wchar_t* name, wchar_t* path, int32_t capacity)
{
    if (!cls || !path || capacity <= 0)
        return NK_E_POINTER;
    // Emptied first, so a failure further down leaves an empty string and not an old path.
    path[0] = 0;
    INkFileIORender* types = Render_GetTypes();
    if (!types)
        return NK_E_NOTINSTALLED;
    int32_t type = -1;
    wchar_t folder[1024] = L"";
    wchar_t current[260] = L"";
    HRESULT hr = cls->GetTypeIndex(&type);
    if (SUCCEEDED(hr))
        hr = types->GetTemplateFolder(type, folder, 1024);
    // A null or empty name stands for the type's selected template, looked up by index and then by
    // name.
    if (SUCCEEDED(hr) && (!name || !name[0])) {
        int32_t index = 0;
        hr = types->GetSelectedTemplate(type, &index);
        if (SUCCEEDED(hr))
            hr = types->GetTemplateName(type, index, current, 260);
        name = current;
    }
    // Released before the result is tested, so the failing and the succeeding way both give the
    // reference back once.
    types->Release();
    if (FAILED(hr))
        return hr;
    std::wstring file = folder;
    if (!file.empty() && file.back() != L'\\')
        file += L'\\';
    file += ValidFileName(name) + L".vpti";
    // The extra 1 is the terminator. A path that does not fit is refused, not cut, since a cut
    // path would name another file.
    if (file.size() + 1 > static_cast<size_t>(capacity))
        return NK_E_INVALIDARG;
    wcscpy(path, file.c_str());
    return NK_S_OK;
}

// Hands back the file's raw bytes and their count. Version and record size are not looked at here;
// RenderOptions_LoadForTemplate passes the result to Validate for that.
NKRESULT CRenderOptions::LoadPreset(INkWriteFileClass* cls, const wchar_t* name, void* buffer, uint32_t* size)
{
    if (!buffer || !size)
        return NK_E_POINTER;
    // Large enough for the longest result: 1023 characters of folder, a backslash, 259 of name, 5
    // of extension and the terminator make 1289.
    wchar_t path[1300];
    NKRESULT hr = RenderOptions_GetPresetPath(cls, name, path, 1300);
    if (NK_FAILED(hr))
        return hr;
    // Share mode 0: the open fails while another handle has the file open, so a half-written
    // preset is not read.
    HANDLE f = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return static_cast<NKRESULT>(0x8004E007);
    LARGE_INTEGER bytes = {};
    // The upper bound also keeps the cast to DWORD below exact. A shorter file passes: 20 bytes
    // read into a 48-byte buffer succeed with *size 20.
    if (!GetFileSizeEx(f, &bytes) || bytes.QuadPart == 0 || bytes.QuadPart > *size) {
        CloseHandle(f);
        return NK_E_PRESETSIZE;
    }
    DWORD read = 0;
    const BOOL ok = ReadFile(f, buffer, static_cast<DWORD>(bytes.QuadPart), &read, nullptr);
    CloseHandle(f);
    // A short read counts as a failure, and *size then keeps the caller's value.
    if (!ok || read != bytes.QuadPart)
        return static_cast<NKRESULT>(0x8004E008);
    *size = read;
    return NK_S_OK;
}

NKRESULT CRenderOptions::SavePreset(INkWriteFileClass* cls, const wchar_t* name, const void* buffer, uint32_t size)
{
    if (!buffer)
        return NK_E_POINTER;
    wchar_t path[1300];
    NKRESULT hr = RenderOptions_GetPresetPath(cls, name, path, 1300);
    if (NK_FAILED(hr))
        return hr;
    // The type's template folder exists once the first of the user's templates is saved.
    std::wstring folder = path;
    // "D:\T\a.vpti" becomes "D:\T", the folder that must exist before the file can be created.
    folder.erase(folder.find_last_of(L'\\'));
    // The result of creating the folder is not tested; if it failed, opening the file below fails
    // and reports it.
    if (GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES)
        SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    // OPEN_ALWAYS keeps the contents of an existing file, which is why the end is set after
    // writing.
    HANDLE f = CreateFileW(path, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return NK_E_CREATEFAILED;
    DWORD written = 0;
    BOOL ok = WriteFile(f, buffer, size, &written, nullptr) && written == size;
    // A longer file left from before would no longer read as a record.
    ok = ok && SetEndOfFile(f);
    CloseHandle(f);
    return ok ? NK_S_OK : static_cast<NKRESULT>(0x8004E009);
}

// A preset that does not exist is a failure too, so a caller that only wants it gone must accept
// 0x8004E00A.
NKRESULT CRenderOptions::DeletePreset(INkWriteFileClass* cls, const wchar_t* name)
{
    wchar_t path[1300];
    NKRESULT hr = RenderOptions_GetPresetPath(cls, name, path, 1300);
    if (NK_FAILED(hr))
        return hr;
    return DeleteFileW(path) ? NK_S_OK : static_cast<NKRESULT>(0x8004E00A);
}

int32_t CRenderOptions::PageCount(INkWriteFileClass* cls)
{
    uint32_t attributes = 0, flags = 0;
    if (!cls || FAILED(cls->GetAttributes(&attributes)) || FAILED(cls->GetStreamFlags(&flags)))
        return 0;
    // Both bits are needed, and a class that fails either query above counts as having no page.
    return (attributes & NKFIO_ATTR_RENDEROPTIONS) && (flags & NKFIO_WRITES_VIDEO) ? 1 : 0;
}

NKRESULT CRenderOptions::GetData(void* buffer, uint32_t* size)
{
    std::lock_guard<CSrwLock> hold(m_lock);
    return Copy(m_current, buffer, size);
}

// Takes a buffer of 48 bytes or more and copies the first 48. Version and cbSize are left to
// Validate.
NKRESULT CRenderOptions::SetData(const void* record, uint32_t size)
{
    if (!record || size < sizeof(tRENDEROPTIONS))
        return NK_E_INVALIDARG;
    std::lock_guard<CSrwLock> hold(m_lock);
    memcpy(&m_current, record, sizeof(m_current));
    return NK_S_OK;
}

NKRESULT CRenderOptions::SetFallback(const void* record, uint32_t size)
{
    if (!record || size < sizeof(tRENDEROPTIONS))
        return NK_E_INVALIDARG;
    std::lock_guard<CSrwLock> hold(m_lock);
    memcpy(&m_fallback, record, sizeof(m_fallback));
    return NK_S_OK;
}

NKRESULT CRenderOptions::GetFallback(void* buffer, uint32_t* size)
{
    std::lock_guard<CSrwLock> hold(m_lock);
    return Copy(m_fallback, buffer, size);
}

NKRESULT CRenderOptions::Validate(const void* record, uint32_t size)
{
    if (!record || size != sizeof(tRENDEROPTIONS))
        return NK_E_FAIL;
    // Copied to a local so that the fields can be read whatever the alignment of the caller's
    // buffer.
    tRENDEROPTIONS r;
    memcpy(&r, record, sizeof(r));
    // Older versions pass, newer ones fail. The size must be 48 twice over: as passed in and as
    // the record states it.
    return r.dwVersion <= RENDEROPTIONS_VERSION && r.cbSize == sizeof(tRENDEROPTIONS) ? NK_S_OK : NK_E_FAIL;
}

// The object starts with one reference, which the caller must release; null when memory runs out.
CRenderOptions* RenderOptions_Create()
{
    return new (std::nothrow) CRenderOptions();
}

NKRESULT RenderOptions_InitFromProject(tPROJECT* project, CRenderOptions* options)
{
    if (!project || !options)
        return NK_E_POINTER;
    // Zeroed first: a project without a video context, or a failed query of the blur settings,
    // leaves zeros in those fields and still gives a valid record.
    tRENDEROPTIONS r = {};
    r.dwVersion = RENDEROPTIONS_VERSION;
    r.cbSize = sizeof(r);
    const int32_t index = Project_GetVideoCtxIndex(project, 0);
    if (Project_GetVideoCtxCount(project, 0) > 0) {
        int32_t blur = 0, type = 0;
        double exposure = 0;
        if (NK_SUCCEEDED(VideoCtx_GetRenderOptions(project, index, &blur, &exposure, &type))) {
            r.bMotionBlur = blur ? 1 : 0;
            r.dExposure = exposure;
            r.nBlurType = type;
        }
        int32_t pixelType = 0;
        tVIDEOFORMATDESC timing = {};
        SIZE size = {};
        VideoCtx_GetFormat(project, index, &pixelType, &timing, &size);
        r.nFieldOrder = timing.nCode;
        r.dPixelAspect = timing.dPixelAspect;
        r.nQuality = VideoCtx_GetQuality(project, index, 1);
    }
    return options->SetFallback(&r, sizeof(r));
}

NKRESULT RenderOptions_LoadForTemplate(INkWriteFileClass* cls, const wchar_t* templateName, tRENDEROPTIONS* record)
{
    if (!record)
        return NK_E_POINTER;
    // Only needed to reach LoadPreset, so it is released right after the load.
    CRenderOptions* options = RenderOptions_Create();
    if (!options)
        return NK_E_OUTOFMEMORY;
    uint32_t size = sizeof(*record);
    tRENDEROPTIONS r = {};
    NKRESULT hr = options->LoadPreset(cls, templateName, &r, &size);
    options->Release();
    // size now holds the bytes read, so a file shorter than the record is caught here.
    if (NK_SUCCEEDED(hr))
        hr = CRenderOptions::Validate(&r, size);
    // The caller's record is written only on success, so defaults placed in it beforehand survive
    // a missing or refused preset.
    if (NK_SUCCEEDED(hr))
        *record = r;
    return hr;
}
