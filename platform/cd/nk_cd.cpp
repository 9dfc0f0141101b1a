// CD devices: the list, opening, capabilities, media and the table of contents. The system's own
// drives are not driven here (no burner interface is available to this layer); every list holds the
// disc image recorder, which behaves as a drive with a blank disc, or with an inserted image.
#include "nkcd.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "nk_cdimage.h"

namespace {

const int32_t kNotFound = static_cast<int32_t>(0x8004E00A);
const int32_t kInvalidArg = static_cast<int32_t>(0x80070057);
const int32_t kNoDisc = static_cast<int32_t>(0x8004E0CB);
const uint32_t kHandleMagic = 0x4443494Du;   // "MICD"

std::atomic<int32_t> g_Started{0};

struct tCDHANDLE {
    uint32_t magic;
};

tCDHANDLE* Handle(HANDLE h)
{
    auto* p = static_cast<tCDHANDLE*>(h);
    return p && p->magic == kHandleMagic ? p : nullptr;
}

// Write rates of the recorder: 4x to 48x (1x is 176.4 kB/s).
const uint32_t kRates[] = {706, 1411, 2822, 4234, 5645, 8467};

void FillImageDevice(tCDRDEVICE* d)
{
    memset(d, 0, sizeof *d);
    d->des.nId = 0;
    d->des.nAdapter = -1;
    d->des.nTarget = 0;
    wcscpy(d->des.szDevice, NKCD_IMAGE_DEVICE);
    wcscpy(d->des.szVendor, L"Tovin");
    wcscpy(d->des.szProduct, L"Disc Image Recorder");
    wcscpy(d->szName, L"Disc Image Recorder");
    d->dwCaps = CDRDEV_WRITES_CDR;
    d->nDrive = 0;
}

} // namespace

NKAPI int32_t NKCALL NkCdi_Initialize(HINSTANCE, uint32_t, const wchar_t*, int32_t)
{
    g_Started.fetch_add(1);
    return 0;
}

NKAPI int32_t NKCALL NkCdx_Initialize(HINSTANCE, uint32_t, const wchar_t*, int32_t)
{
    return 0;
}

NKAPI int32_t NKCALL NkCdi_Terminate(HINSTANCE)
{
    int32_t n = g_Started.load();
    while (n > 0 && !g_Started.compare_exchange_weak(n, n - 1)) {
    }
    return 0;
}

NKAPI int32_t NKCALL NkCdx_Terminate(HINSTANCE)
{
    return 0;
}

NKAPI int32_t NKCALL cdr_AutoFindDevices(tNKLIST** list, int32_t)
{
    if (!list)
        return kInvalidArg;
    *list = nullptr;
    const int32_t r = NkList_CreateExZ(list, sizeof(tCDRDEVICE), 0, 4, 0, 0, nullptr, nullptr);
    if (r < 0)
        return r;
    tCDRDEVICE image;
    FillImageDevice(&image);
    return NkList_InsertList(*list, -1, &image, 1);
}

NKAPI int32_t NKCALL cdr_Open(const tPARAMETERS_DEVDES* device, HANDLE* handle)
{
    if (!handle)
        return kInvalidArg;
    *handle = nullptr;
    if (!device || wcscmp(device->szDevice, NKCD_IMAGE_DEVICE) != 0)
        return kNotFound;
    auto* h = new tCDHANDLE{kHandleMagic};
    *handle = h;
    return 0;
}

NKAPI int32_t NKCALL cdr_Close(HANDLE handle)
{
    if (!handle)
        return 0;
    tCDHANDLE* h = Handle(handle);
    if (!h)
        return kNotFound;
    h->magic = 0;
    delete h;
    return 0;
}

NKAPI int32_t NKCALL cdr_GetDeviceCaps(HANDLE handle, cdrcaps_tag* caps)
{
    if (!caps || caps->cbSize != sizeof(cdrcaps_tag))
        return kInvalidArg;
    if (!Handle(handle))
        return kNotFound;
    memset(reinterpret_cast<uint8_t*>(caps) + 4, 0, sizeof *caps - 4);
    caps->dwCaps = CDRCAPS_TESTWRITE;
    caps->dwMaxRate = kRates[sizeof kRates / sizeof kRates[0] - 1];
    caps->nWriteSpeeds = sizeof kRates / sizeof kRates[0];
    memcpy(caps->adwWriteRates, kRates, sizeof kRates);
    return 0;
}

NKAPI float NKCALL cdr_DataRateToSpeedIndex(uint32_t, uint32_t rate)
{
    return std::round(static_cast<float>(rate) / 176.4f * 10.0f) / 10.0f;
}

NKAPI int32_t NKCALL cdr_GetMediaInfo(HANDLE handle, uint8_t* info)
{
    if (info)
        *info = 0;
    if (!Handle(handle))
        return kNotFound;
    if (info)
        *info = CdImage_IsInserted(nullptr) ? (CDR_MEDIA_PRESENT | CDR_MEDIA_READONLY) : CDR_MEDIA_PRESENT;
    return 0;
}

NKAPI int32_t NKCALL NkCDGetFreeSpaceData(HANDLE handle, uint32_t* sectors, int32_t)
{
    if (sectors)
        *sectors = 0;
    if (!Handle(handle))
        return kNotFound;
    if (sectors)
        *sectors = CdImage_IsInserted(nullptr) ? 0 : CdImage_Capacity();
    return 0;
}

NKAPI int32_t NKCALL cdr_ReadTOC(HANDLE handle, void* toc, int32_t, void*)
{
    if (!toc)
        return kInvalidArg;
    if (!Handle(handle))
        return kNotFound;
    return CdImage_IsInserted(static_cast<tCDRTOC*>(toc)) ? 0 : kNoDisc;
}

NKAPI const tCDRTOCTRACK* NKCALL cdrtoc_GetTrack(const void* toc, int32_t number)
{
    const auto* t = static_cast<const tCDRTOC*>(toc);
    if (!t || number < t->nFirst || number > t->nLast || number - t->nFirst >= 99)
        return nullptr;
    return &t->tracks[number - t->nFirst];
}

NKAPI uint32_t NKCALL nkcddb_DiscID(const void* toc)
{
    const auto* t = static_cast<const tCDRTOC*>(toc);
    if (!t || t->nLast < t->nFirst)
        return 0;
    // The usual disc identifier: digit sums of the track starts, the length in seconds, the count
    // (times count from the lead-in, two seconds before sector 0 of the program area).
    const int n = t->nLast - t->nFirst + 1;
    uint32_t sum = 0;
    for (int i = 0; i < n && i < 99; ++i) {
        uint32_t seconds = (t->tracks[i].dwStart + 150) / 75;
        while (seconds) {
            sum += seconds % 10;
            seconds /= 10;
        }
    }
    const uint32_t length = (t->dwLeadOut + 150) / 75 - (t->tracks[0].dwStart + 150) / 75;
    return ((sum % 255) << 24) | (length << 8) | static_cast<uint32_t>(n);
}

NKAPI int32_t NKCALL cdr_Eject(HANDLE handle, int32_t)
{
    if (!Handle(handle))
        return kNotFound;
    // The recorder's tray opens on the image it holds: a blank disc goes in next.
    NkCd_InsertImage(nullptr);
    return 0;
}
