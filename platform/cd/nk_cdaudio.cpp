// CD audio: the track files a disc shows and the raw reading of its audio sectors through the
// drive's own device interface.
#include "nkcd.h"

#include <winioctl.h>

#include <atomic>
#include <cstring>

namespace {

// Reads the small track files that Windows shows for an audio disc and fetches raw audio sectors.
// A sector read goes to the callback installed with NkCd_SetAudioSource if there is one, and
// otherwise to the CD-ROM drive named by the path. The callback and its context are published
// together through one atomic pointer, so a reading thread picks up a matching pair without a
// lock.
const int32_t kOpenFailed = static_cast<int32_t>(0x8004E007);
const int32_t kBadData = static_cast<int32_t>(0x8004E008);
const int32_t kNotFound = static_cast<int32_t>(0x8004E00A);
const int32_t kInvalidArg = static_cast<int32_t>(0x80070057);

// The drive's raw read (the system's CD-ROM interface; the names are ours).
const DWORD kIoctlCdromRawRead = CTL_CODE(FILE_DEVICE_CD_ROM, 0x000F, METHOD_OUT_DIRECT, FILE_READ_ACCESS);
const uint32_t kTrackModeCdda = 2;
// The raw read takes its disc offset in units of 2,048 bytes, although each sector delivers
// NKCD_SECTOR_BYTES.
const uint32_t kCookedSectorBytes = 2048;
// Sectors one raw read asks for.
const uint32_t kSectorsPerRead = 20;

#pragma pack(push, 4)
struct tRAWREADINFO {
    LARGE_INTEGER diskOffset;
    ULONG sectorCount;
    uint32_t trackMode;
};
#pragma pack(pop)

struct tSOURCE {
    PFNNKCDAUDIOREAD read;
    void* context;
};
std::atomic<tSOURCE*> g_Source{nullptr};
tSOURCE g_Sources[2];
std::atomic<int> g_Next{0};

uint32_t Get32(const uint8_t* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

int32_t ReadFromDrive(const wchar_t* drivePath, uint32_t first, uint32_t count, void* buffer)
{
    // Only the drive letter and colon are looked at; anything after them is ignored.
    if (!drivePath || !drivePath[0] || drivePath[1] != L':')
        return kNotFound;
    wchar_t root[4] = {drivePath[0], L':', L'\\', 0};
    if (GetDriveTypeW(root) != DRIVE_CDROM)
        return kNotFound;
    wchar_t device[8] = {L'\\', L'\\', L'.', L'\\', drivePath[0], L':', 0};
    HANDLE drive = CreateFileW(device, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                               nullptr);
    if (drive == INVALID_HANDLE_VALUE)
        return kNotFound;
    int32_t result = 0;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    // Splits the request: 50 sectors are read as 20, 20 and 10. The first failed or short read
    // ends the loop with kBadData, and the buffer may by then hold the earlier parts.
    for (uint32_t done = 0; done < count && result == 0;) {
        const uint32_t n = count - done < kSectorsPerRead ? count - done : kSectorsPerRead;
        tRAWREADINFO info = {};
        // Sector 100 is asked for at offset 204,800. The sum is widened before the multiplication,
        // so it does not overflow 32 bits.
        info.diskOffset.QuadPart = static_cast<LONGLONG>(first + done) * kCookedSectorBytes;
        info.sectorCount = n;
        info.trackMode = kTrackModeCdda;
        DWORD got = 0;
        if (!DeviceIoControl(drive, kIoctlCdromRawRead, &info, sizeof info, out + static_cast<size_t>(done) * NKCD_SECTOR_BYTES,
                             n * NKCD_SECTOR_BYTES, &got, nullptr) ||
            got != n * NKCD_SECTOR_BYTES)
            result = kBadData;
        done += n;
    }
    CloseHandle(drive);
    return result;
}

} // namespace

NKAPI int32_t NKCALL NkCd_ReadCdaFile(const wchar_t* path, tNKCDATRACK* track)
{
    if (!path || !track)
        return kInvalidArg;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return kOpenFailed;
    uint8_t b[44] = {};
    DWORD got = 0;
    const BOOL read = ReadFile(file, b, sizeof b, &got, nullptr);
    CloseHandle(file);
    // All 44 bytes must arrive, and the format chunk must be at least 24 bytes long to contain the
    // fields read below.
    if (!read || got != sizeof b || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "CDDAfmt ", 8) != 0 ||
        Get32(b + 16) < 24)
        return kBadData;
    track->nTrack = static_cast<uint16_t>(b[22] | (b[23] << 8));
    track->dwSerial = Get32(b + 24);
    // The fields are stored before the range check, so the track is meaningful only when the
    // result is 0.
    track->nStartSector = Get32(b + 28);
    track->nSectorCount = Get32(b + 32);
    // A track lies on a disc of at most a few hours.
    if (track->nTrack < 1 || track->nTrack > 99 || track->nSectorCount == 0 || track->nSectorCount > 75u * 60 * 60 * 4)
        return kBadData;
    return 0;
}

NKAPI int32_t NKCALL NkCd_ReadAudioSectors(const wchar_t* drivePath, uint32_t first, uint32_t count, void* buffer)
{
    if (!buffer || count == 0)
        return kInvalidArg;
    // An installed source replaces the drive completely: the path is handed on unchecked and the
    // source's result is returned as it is.
    if (tSOURCE* s = g_Source.load(std::memory_order_acquire))
        return s->read(s->context, drivePath, first, count, buffer);
    return ReadFromDrive(drivePath, first, count, buffer);
}

NKAPI void NKCALL NkCd_SetAudioSource(PFNNKCDAUDIOREAD read, void* context)
{
    if (!read) {
        g_Source.store(nullptr, std::memory_order_release);
        return;
    }
    // Two slots, so that a reader of the one before never sees a half-written record.
    tSOURCE* s = &g_Sources[g_Next.fetch_add(1) & 1];
    s->read = read;
    s->context = context;
    // The release store pairs with the acquire load in NkCd_ReadAudioSectors, so the fields
    // written above are visible once the pointer is.
    g_Source.store(s, std::memory_order_release);
}
