// WAV files: RIFF "WAVE" with a "fmt " and a "data" chunk, and optional "LIST"/"INFO" texts.
#include "fio_internal.h"

#include <string.h>

namespace fio {

namespace {

inline uint32_t Le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

constexpr uint32_t Id(char a, char b, char c, char d)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

const int32_t kMaxItems = 64;
const uint32_t kMaxItemBytes = 4096;

int Sniff(const uint8_t* head, uint32_t size)
{
    return size >= 12 && Le32(head) == Id('R', 'I', 'F', 'F') && Le32(head + 8) == Id('W', 'A', 'V', 'E');
}

// The texts of a "LIST" chunk of type "INFO": each an id, a size and an 8-bit text.
void ReadInfoList(HANDLE file, uint64_t offset, uint64_t end, tPCMFILEINFO* info)
{
    uint8_t hdr[8];
    while (offset + 8 <= end && info->itemCount < kMaxItems) {
        if (!File_ReadAt(file, offset, hdr, 8))
            return;
        uint32_t id = Le32(hdr);
        uint64_t size = Le32(hdr + 4);
        uint64_t body = offset + 8;
        if (size > end - body)
            return;
        if (size > 0 && size <= kMaxItemBytes) {
            char text[kMaxItemBytes + 1];
            if (!File_ReadAt(file, body, text, static_cast<uint32_t>(size)))
                return;
            text[size] = 0;
            int wide = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
            wchar_t* w = wide > 0 ? new (std::nothrow) wchar_t[wide] : nullptr;
            if (w && MultiByteToWideChar(CP_ACP, 0, text, -1, w, wide) > 0) {
                if (!info->items)
                    info->items = new (std::nothrow) tFIOINFOITEM[kMaxItems];
                if (!info->items) {
                    delete[] w;
                    return;
                }
                info->items[info->itemCount].fourcc = id;
                info->items[info->itemCount].text = w;
                ++info->itemCount;
            } else {
                delete[] w;
            }
        }
        offset = body + size + (size & 1);
    }
}

HRESULT Open(HANDLE file, const wchar_t* path, INkFileReader** out)
{
    *out = nullptr;
    tPCMSCAN scan = {};
    uint64_t fileSize = File_GetSize(file);
    uint8_t head[12];
    if (fileSize < 12 || !File_ReadAt(file, 0, head, 12) || !Sniff(head, 12)) {
        CloseHandle(file);
        return NKFIO_E_BADDATA;
    }
    // The RIFF size may be wrong in files that were not closed properly: the file's end bounds it.
    uint64_t end = 8 + static_cast<uint64_t>(Le32(head + 4));
    if (end > fileSize || end < 12)
        end = fileSize;
    uint64_t offset = 12;
    uint8_t hdr[8];
    HRESULT hr = S_OK;
    while (offset + 8 <= end) {
        if (!File_ReadAt(file, offset, hdr, 8)) {
            hr = NKFIO_E_BADDATA;
            break;
        }
        uint32_t id = Le32(hdr);
        uint64_t size = Le32(hdr + 4);
        uint64_t body = offset + 8;
        if (id == Id('f', 'm', 't', ' ') && !scan.haveFormat) {
            hr = PcmScan_ReadFormat(&scan, file, body, size, end);
            if (FAILED(hr))
                break;
        } else if (id == Id('d', 'a', 't', 'a') && !scan.haveData) {
            PcmScan_SetData(&scan, body, size, fileSize);
        } else if (id == Id('L', 'I', 'S', 'T') && size >= 4 && size <= end - body) {
            uint8_t type[4];
            if (File_ReadAt(file, body, type, 4) && Le32(type) == Id('I', 'N', 'F', 'O'))
                ReadInfoList(file, body + 4, body + size, &scan.info);
        }
        if (size > end - body)
            break;
        offset = body + size + (size & 1);
    }
    return PcmScan_Finish(&scan, hr, file, path, L"Wave", out);
}

} // namespace

const tFIOREADERDESC g_WavReaderDesc = {
    L"Wave",
    L"*.wav;*.wave;*.bwf",
    {0x1C3E6E50, 0x4A2B, 0x4D8F, {0x9B, 0x61, 0x3C, 0x0A, 0x72, 0xE4, 0x15, 0xD9}},
    Sniff,
    Open,
};

} // namespace fio
