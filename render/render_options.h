// The system's own video render options of a render template: the rendering quality (and, kept
// but not shown, motion blur, exposure time and frame-rate resampling), stored beside the type's
// templates as "<template>.vpti", a 48-byte record. A render takes the quality of its template's
// preset.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <mutex>

#include "nkfilewrite.h"
#include "nksync.h"
#include "result.h"

struct tPROJECT;

#pragma pack(push, 4)
struct tRENDEROPTIONS {
    uint32_t dwVersion;      // RENDEROPTIONS_VERSION; larger ones are refused
    uint32_t cbSize;         // 48
    int32_t  nFieldOrder;    // of the project's video format
    int32_t  nReserved;
    double   dPixelAspect;
    int32_t  bMotionBlur;
    int32_t  nBlurType;      // 0 Gaussian, 1 Pyramid, 2 Box, 3-5 the same asymmetric
    double   dExposure;      // seconds, 0 to 0.2
    int32_t  nQuality;       // 1 Draft, 2 Preview, 3 Good, 4 Best
    int32_t  bResample;      // resample the frame rate of all video
};
#pragma pack(pop)
static_assert(sizeof(tRENDEROPTIONS) == 48, "the preset file is the record");

#define RENDEROPTIONS_VERSION 0x01000000u
// A preset file of the wrong size.
#define NK_E_PRESETSIZE ((NKRESULT)0x8000FFFF)

// The options object the custom template dialog works with: the record it edits and the project's
// record to fall back on, both guarded (the file-I/O side may call it from its own dialog code).
class CRenderOptions {
public:
    CRenderOptions() = default;
    CRenderOptions(const CRenderOptions&) = delete;
    CRenderOptions& operator=(const CRenderOptions&) = delete;
    ULONG AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
    ULONG Release();

    // The preset file of the template (null name: the class's current template) into buffer, whose
    // size is in and out; 0x8004E007 when it cannot be opened, 0x8000FFFF when empty or too large.
    NKRESULT LoadPreset(INkWriteFileClass* cls, const wchar_t* name, void* buffer, uint32_t* size);
    NKRESULT SavePreset(INkWriteFileClass* cls, const wchar_t* name, const void* buffer, uint32_t size);
    NKRESULT DeletePreset(INkWriteFileClass* cls, const wchar_t* name);
    // 1 for a type that writes video and takes these options, else 0.
    int32_t  PageCount(INkWriteFileClass* cls);
    NKRESULT GetData(void* buffer, uint32_t* size);
    NKRESULT SetData(const void* record, uint32_t size);
    NKRESULT SetFallback(const void* record, uint32_t size);
    NKRESULT GetFallback(void* buffer, uint32_t* size);
    // 0 for a whole record of a version this program reads.
    static NKRESULT Validate(const void* record, uint32_t size);

private:
    ~CRenderOptions() = default;
    LONG m_refs = 1;
    tRENDEROPTIONS m_current = {};
    tRENDEROPTIONS m_fallback = {};
    CSrwLock m_lock;
};

CRenderOptions* RenderOptions_Create();
// The fallback record from the project's preview render context: its blur settings, field order
// and pixel aspect and its full-render quality.
NKRESULT RenderOptions_InitFromProject(tPROJECT* project, CRenderOptions* options);
// The preset of the class's template (by name) into record; the load's result.
NKRESULT RenderOptions_LoadForTemplate(INkWriteFileClass* cls, const wchar_t* templateName, tRENDEROPTIONS* record);
// The preset's path: the class's template folder, the name made valid as a file name, ".vpti".
NKRESULT RenderOptions_GetPresetPath(INkWriteFileClass* cls, const wchar_t* name, wchar_t* path, int32_t capacity);
