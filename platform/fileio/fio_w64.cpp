// Wave64 files: GUID chunk ids, 64-bit sizes that count the 24-byte chunk header, chunks on
// 8-byte boundaries; a "fmt " and a "data" chunk inside the "wave" form.
#include "platform/fileio/fio_internal.h"

#include <string.h>

namespace fio {

namespace {

// Recognises a Wave64 file and gathers its format and sample data for a PCM reader. Open checks
// the 40-byte head with Sniff, then walks the chunks, collecting what it finds in one tPCMSCAN.
// PcmScan_Finish turns that scan and the walk's result into Open's own result.
const GUID kRiff = {0x66666972, 0x912E, 0x11CF, {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00}};
const GUID kWave = {0x65766177, 0xACF3, 0x11D3, {0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A}};
const GUID kFmt = {0x20746D66, 0xACF3, 0x11D3, {0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A}};
const GUID kData = {0x61746164, 0xACF3, 0x11D3, {0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A}};

inline uint64_t Le64(const uint8_t* p)
{
    uint64_t v;
    memcpy(&v, p, 8);
    return v;
}

int Sniff(const uint8_t* head, uint32_t size)
{
    return size >= 40 && memcmp(head, &kRiff, 16) == 0 && memcmp(head + 24, &kWave, 16) == 0;
}

HRESULT Open(HANDLE file, const wchar_t* path, const tFIOOPENOPTIONS& options, INkFileReader** out)
{
    *out = nullptr;
    tPCMSCAN scan = {};
    uint64_t fileSize = File_GetSize(file);
    uint8_t head[40];
    if (fileSize < 40 || !File_ReadAt(file, 0, head, 40) || !Sniff(head, 40)) {
        CloseHandle(file);
        return NKFIO_E_BADDATA;
    }
    // This size counts from the start of the file, its own header included, so it is the end
    // offset as it stands.
    uint64_t end = Le64(head + 16);
    if (end > fileSize || end < 40)
        end = fileSize;
    uint64_t offset = 40;
    uint8_t hdr[24];
    HRESULT hr = S_OK;
    while (offset + 24 <= end) {
        if (!File_ReadAt(file, offset, hdr, 24)) {
            hr = NKFIO_E_BADDATA;
            break;
        }
        uint64_t size = Le64(hdr + 16);
        // A smaller size would wrap the subtraction below, and a size of 0 would keep the walk on
        // the same chunk.
        if (size < 24) {
            hr = NKFIO_E_BADDATA;
            break;
        }
        uint64_t body = offset + 24;
        uint64_t bodySize = size - 24;
        if (memcmp(hdr, &kFmt, 16) == 0 && !scan.haveFormat) {
            hr = PcmScan_ReadFormat(&scan, file, body, bodySize, end);
            if (FAILED(hr))
                break;
        } else if (memcmp(hdr, &kData, 16) == 0 && !scan.haveData) {
            PcmScan_SetData(&scan, body, bodySize, fileSize);
        }
        // Tested after the chunk is handled, so a data chunk that claims to run past the end is
        // still recorded.
        if (size > end - offset)
            break;
        // The padding is not in the size: a chunk of 42 bytes moves the offset by 48.
        offset += (size + 7) & ~static_cast<uint64_t>(7);
    }
    return PcmScan_Finish(&scan, hr, file, path, L"Wave64", options, out);
}

} // namespace

const tFIOREADERDESC g_Wave64ReaderDesc = {
    L"Wave64",
    L"*.w64",
    {0x3CBBA9C1, 0x75AD, 0x11D3, {0xA4, 0x83, 0x00, 0x10, 0x5A, 0x24, 0xAA, 0x37}},
    Sniff,
    Open,
};

} // namespace fio
