// Video templates: the built-in table and the user's own in the preference store.
#include "persist/video_templates.h"

#include <math.h>
#include <string.h>
#include <wchar.h>

#include "model/model_util.h"
#include "nkprintf.h"
#include "resources/persist_res.h"

namespace {

// Serves video templates from two sources: a constant table and records kept in a preference
// sub-store. Each store call opens the sub-store through CTemplateStore and closes it on return,
// so nothing is cached, and VideoTemplate_SetStore has to run before user templates can appear.
// Counting, writing, deleting and searching share one rule: ids run from 0 without a gap, and a
// template exists when its binary block does. Record searches compare bytes, so a rate or aspect
// typed in decimals needs snapping to the table's exact double first.
constexpr double kNtsc = 30000.0 / 1001.0;
constexpr double kNtsc24 = 24000.0 / 1001.0;
constexpr double kNtsc60 = 60000.0 / 1001.0;
constexpr double kDv = 10.0 / 11.0;
constexpr double kDvWide = 40.0 / 33.0;
constexpr double kPal = 59.0 / 54.0;
constexpr double kPalWide = 118.0 / 81.0;

// The name id is an offset from IDS_PP_TPLNAME_FIRST, so the name strings need consecutive ids in
// the order of n.
constexpr tVIDEOTEMPLATE Row(int n, int32_t field, int32_t w, int32_t h, double aspect, double rate)
{
    return {1, field, w, h, aspect, rate, static_cast<uint32_t>(IDS_PP_TPLNAME_FIRST + n), 0};
}

HNKMETRIC s_Store = nullptr;
const wchar_t kSubStore[] = L"VideoProProfiles";

// The user templates' sub-store for one call.
class CTemplateStore {
public:
    CTemplateStore()
    {
        // A failed open ends in the same null state as having no store, so callers need one test
        // and the destructor closes only what was opened.
        if (s_Store && NkMetric_OpenSubKey(&m_store, s_Store, kSubStore) != 0)
            m_store = nullptr;
    }
    ~CTemplateStore()
    {
        if (m_store)
            NkMetric_Close(m_store);
    }
    CTemplateStore(const CTemplateStore&) = delete;
    CTemplateStore& operator=(const CTemplateStore&) = delete;
    HNKMETRIC get() const { return m_store; }
    explicit operator bool() const { return m_store != nullptr; }

private:
    HNKMETRIC m_store = nullptr;
};

// NkDoesMetricExist answers 0 for a value that is there. A name without a block does not count as
// a template.
bool Exists(HNKMETRIC store, int32_t n)
{
    return NkDoesMetricExist(store, n, NKMETRIC_BINARY) == 0;
}

} // namespace

// Positions matter: FindRecord returns them and user templates continue after the last row, so an
// inserted row shifts all that follow.
const tVIDEOTEMPLATE g_VideoTemplates[VIDEOTEMPLATE_BUILTIN] = {
    Row(0, 0, 320, 240, 1.0, 15.0),          // Multimedia
    Row(1, 2, 720, 480, kDv, kNtsc),         // NTSC DV
    Row(2, 2, 720, 480, kDvWide, kNtsc),     // NTSC DV Widescreen
    Row(3, 0, 720, 480, kDv, kNtsc24),       // NTSC DV 24p
    Row(4, 0, 720, 480, kDvWide, kNtsc24),   // NTSC DV 24p Widescreen
    Row(5, 2, 720, 486, kDv, kNtsc),         // NTSC Standard
    Row(6, 1, 640, 480, 1.0, kNtsc),         // NTSC Square Pixel
    Row(7, 1, 704, 480, kDv, kNtsc),         // NTSC Cropped
    Row(8, 2, 720, 576, kPal, 25.0),         // PAL DV
    Row(9, 2, 720, 576, kPalWide, 25.0),     // PAL DV Widescreen
    Row(10, 1, 720, 576, kPal, 25.0),        // PAL Standard
    Row(11, 1, 768, 576, 1.0, 25.0),         // PAL Square Pixel
    Row(12, 0, 352, 240, 200.0 / 219.0, kNtsc),   // NTSC Video CD
    Row(13, 0, 352, 288, 10000.0 / 9157.0, 25.0), // PAL Video CD
    Row(14, 0, 1280, 720, 1.0, kNtsc24),     // HD 720-24p
    Row(15, 0, 1280, 720, 1.0, kNtsc),       // HD 720-30p
    Row(16, 0, 1280, 720, 1.0, kNtsc60),     // HD 720-60p
    Row(17, 0, 1920, 1080, 1.0, kNtsc24),    // HD 1080-24p
    Row(18, 0, 1920, 1080, 1.0, kNtsc),      // HD 1080-30p
    Row(19, 1, 1920, 1080, 1.0, kNtsc),      // HD 1080-60i
};

void VideoTemplate_SetStore(HNKMETRIC store)
{
    s_Store = store;
}

tVIDEOTEMPLATE VideoTemplate_Make(int32_t fieldOrder, int32_t width, int32_t height, double pixelAspect,
                                  double frameRate)
{
    tVIDEOTEMPLATE t = {};
    t.dwOne = 1;
    t.nFieldOrder = fieldOrder;
    t.nWidth = width;
    t.nHeight = height;
    t.dPixelAspect = pixelAspect;
    t.dFrameRate = frameRate;
    return t;
}

int32_t VideoTemplate_Count()
{
    CTemplateStore store;
    if (!store)
        return 0;
    int32_t n = 0;
    // Stops at the first missing id: blocks at 0, 1 and 3 give 2.
    while (Exists(store.get(), n))
        ++n;
    return n;
}

bool VideoTemplate_GetName(int32_t n, wchar_t* buffer, int capacity)
{
    if (!buffer || capacity <= 0)
        return false;
    buffer[0] = 0;
    CTemplateStore store;
    return store && NkGetMetricString(store.get(), n, buffer, capacity) >= 0;
}

bool VideoTemplate_Read(int32_t n, tVIDEOTEMPLATE* record)
{
    CTemplateStore store;
    if (!store || !record)
        return false;
    // Read into a local first, so the caller's record stays untouched unless the whole block
    // arrives.
    tVIDEOTEMPLATE t = {};
    if (NkGetMetricBinary(store.get(), n, &t, sizeof t) != static_cast<int32_t>(sizeof t))
        return false;
    *record = t;
    return true;
}

// Replaces whatever id n held. An n beyond VideoTemplate_Count() is accepted but leaves a gap, so
// that template stays uncounted; to append to three templates, write id 3.
NKRESULT VideoTemplate_Write(int32_t n, const wchar_t* name, const tVIDEOTEMPLATE* record)
{
    if (!name || !record || n < 0)
        return NK_E_INVALIDARG;
    CTemplateStore store;
    if (!store)
        return NK_S_FALSE;
    tVIDEOTEMPLATE t = *record;
    // FindRecord compares whole records and expects name id 0 in a user template.
    t.nNameId = 0;
    NKRESULT hr = NkSetMetricString(store.get(), n, name);
    if (NK_SUCCEEDED(hr))
        hr = NkSetMetricBinary(store.get(), n, &t, sizeof t);
    if (NK_FAILED(hr)) {
        // Half a template would be counted as one, or would hide the ones after it.
        NkDeleteMetric(store.get(), n, NKMETRIC_ANY);
        return hr;
    }
    return NK_S_OK;
}

int VideoTemplate_Delete(int32_t n)
{
    CTemplateStore store;
    if (!store || n < 0)
        return 1;
    // Each pass clears an id and copies its successor down. Deleting 1 out of 0 to 3 clears 1,
    // copies 2 to 1, clears 2, copies 3 to 2, clears 3 and stops because 4 does not exist.
    // Positions after n that a caller still holds are then out of date.
    for (int32_t id = n;; ++id) {
        NkDeleteMetric(store.get(), id, NKMETRIC_TEXT);
        NkDeleteMetric(store.get(), id, NKMETRIC_BINARY);
        if (!Exists(store.get(), id + 1))
            break;
        wchar_t name[VIDEOTEMPLATE_NAMEMAX] = L"";
        tVIDEOTEMPLATE t = {};
        if (NkGetMetricString(store.get(), id + 1, name, VIDEOTEMPLATE_NAMEMAX) < 0)
            break;
        NkGetMetricBinary(store.get(), id + 1, &t, sizeof t);
        NkSetMetricString(store.get(), id, name);
        NkSetMetricBinary(store.get(), id, &t, sizeof t);
    }
    return 1;
}

int32_t VideoTemplate_FindByName(const wchar_t* name)
{
    if (!name)
        return -1;
    const int32_t count = VideoTemplate_Count();
    for (int32_t n = 0; n < count; ++n) {
        wchar_t stored[VIDEOTEMPLATE_NAMEMAX];
        if (VideoTemplate_GetName(n, stored, VIDEOTEMPLATE_NAMEMAX) && wcscmp(stored, name) == 0)
            return n;
    }
    return -1;
}

void VideoTemplate_RowName(const tVIDEOTEMPLATE* row, wchar_t* buffer, int capacity)
{
    Model_LoadString(row->nNameId, buffer, capacity);
}

void VideoTemplate_FormatName(const tVIDEOTEMPLATE* row, wchar_t* buffer, int capacity)
{
    wchar_t name[128], format[64];
    VideoTemplate_RowName(row, name, 128);
    Model_LoadString(IDS_PP_TEMPLATEFORMAT, format, 64);
    NkPrintFN(buffer, capacity, format, name, static_cast<unsigned>(row->nWidth), static_cast<unsigned>(row->nHeight),
              row->dFrameRate);
}

// Compares all 40 bytes, which works because the struct has no padding. Doubles must match to the
// last bit: 29.97 misses the NTSC rows, 30000.0 / 1001.0 finds them. Built-in rows come first, so
// a user template with equal values is reported as the built-in one.
int32_t VideoTemplate_FindRecord(const tVIDEOTEMPLATE* record, bool withUser)
{
    tVIDEOTEMPLATE candidate = *record;
    candidate.dwOne = 1;
    candidate.dwZero = 0;
    for (int32_t i = 0; i < VIDEOTEMPLATE_BUILTIN; ++i) {
        candidate.nNameId = g_VideoTemplates[i].nNameId;
        if (memcmp(&candidate, &g_VideoTemplates[i], sizeof candidate) == 0)
            return i;
    }
    if (!withUser)
        return -1;
    candidate.nNameId = 0;
    const int32_t count = VideoTemplate_Count();
    for (int32_t n = 0; n < count; ++n) {
        tVIDEOTEMPLATE stored;
        if (VideoTemplate_Read(n, &stored) && memcmp(&candidate, &stored, sizeof stored) == 0)
            return VIDEOTEMPLATE_BUILTIN + n;
    }
    return -1;
}

int VideoTemplate_SnapFrameRate(double* rate)
{
    if (!rate)
        return 0;
    for (const tVIDEOTEMPLATE& row : g_VideoTemplates) {
        // 29.97 lies 0.00003 from 30000/1001 and snaps; 30.0 lies 0.03 away and stays as it is.
        if (fabs(*rate - row.dFrameRate) < 0.005) {
            *rate = row.dFrameRate;
            return 1;
        }
    }
    return 0;
}

int VideoTemplate_SnapPixelAspect(double* aspect)
{
    if (!aspect)
        return 0;
    for (const tVIDEOTEMPLATE& row : g_VideoTemplates) {
        // The two closest aspects, 59/54 (1.09259) and 10000/9157 (1.09206), are 0.0005 apart, so
        // at most one value can match. An input of 0.909 becomes 10/11.
        if (fabs(*aspect - row.dPixelAspect) < 0.0001) {
            *aspect = row.dPixelAspect;
            return 1;
        }
    }
    return 0;
}
