// Extracting a CD audio track to a WAV file: the track file names the sectors, the CD layer reads
// them, and the samples are written as they come (the disc's audio is 44,100 Hz 16-bit stereo).
#include "shell/cd_extract.h"

#include <wchar.h>

#include <string>
#include <vector>

#include "framework/helpers.h"
#include "model/app_state.h"
#include "nkcd.h"
#include "nkerror.h"
#include "resources/open_res.h"
#include "shell/mainframe_glue.h"
#include "shell/wait_cursor.h"

namespace {

const NKRESULT NK_E_CREATEFILE = static_cast<NKRESULT>(0x8004E006);
// Sectors read and written at a time (about a second of audio).
const uint32_t kChunkSectors = 75;

void Put32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// The 44-byte header of a WAV file of the disc's format holding bytes of samples.
void WavHeader(uint8_t h[44], uint32_t bytes)
{
    memcpy(h, "RIFF", 4);
    Put32(h + 4, 36 + bytes);
    memcpy(h + 8, "WAVEfmt ", 8);
    Put32(h + 16, 16);
    h[20] = 1, h[21] = 0;     // PCM
    h[22] = 2, h[23] = 0;     // stereo
    Put32(h + 24, 44100);
    Put32(h + 28, 44100 * 4);
    h[32] = 4, h[33] = 0;
    h[34] = 16, h[35] = 0;
    memcpy(h + 36, "data", 4);
    Put32(h + 40, bytes);
}

// "<folder>\<track file name>.wav", a number added while the name is taken.
std::wstring TargetName(const wchar_t* cdaPath)
{
    std::wstring folder = g_RecordFolder;
    if (folder.empty() || GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES) {
        wchar_t temp[MAX_PATH] = L"";
        GetTempPathW(MAX_PATH, temp);
        folder = temp;
    }
    if (!folder.empty() && folder.back() != L'\\')
        folder += L'\\';
    std::wstring stem = Str_FileNamePart(cdaPath);
    const size_t dot = stem.rfind(L'.');
    if (dot != std::wstring::npos)
        stem.resize(dot);
    for (int n = 0;; ++n) {
        std::wstring name = folder + stem + (n ? L" - " + std::to_wstring(n) : std::wstring()) + L".wav";
        if (GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES || n > 999)
            return name;
    }
}

NKRESULT Extract(const wchar_t* cdaPath, const tNKCDATRACK& track, const std::wstring& target)
{
    const uint64_t bytes = static_cast<uint64_t>(track.nSectorCount) * NKCD_SECTOR_BYTES;
    if (bytes > 0xFFFFFFFFull - 44)
        return NK_E_BADDATA;
    HANDLE file = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return NK_E_CREATEFILE;
    uint8_t header[44];
    WavHeader(header, static_cast<uint32_t>(bytes));
    DWORD written = 0;
    NKRESULT hr = WriteFile(file, header, 44, &written, nullptr) && written == 44 ? NK_S_OK : NK_E_WRITEFAILED;
    std::vector<uint8_t> chunk(static_cast<size_t>(kChunkSectors) * NKCD_SECTOR_BYTES);
    for (uint32_t done = 0; NK_SUCCEEDED(hr) && done < track.nSectorCount;) {
        const uint32_t n = track.nSectorCount - done < kChunkSectors ? track.nSectorCount - done : kChunkSectors;
        hr = NkCd_ReadAudioSectors(cdaPath, track.nStartSector + done, n, chunk.data());
        const DWORD size = n * NKCD_SECTOR_BYTES;
        if (NK_SUCCEEDED(hr) && (!WriteFile(file, chunk.data(), size, &written, nullptr) || written != size))
            hr = NK_E_WRITEFAILED;
        done += n;
    }
    if (!CloseHandle(file) && NK_SUCCEEDED(hr))
        hr = NK_E_WRITEFAILED;
    // Half a track is no track.
    if (NK_FAILED(hr))
        DeleteFileW(target.c_str());
    return hr;
}

} // namespace

NKRESULT CdExtract_OpenCdaFile(HWND, const wchar_t* cdaPath, wchar_t* extracted)
{
    if (extracted)
        extracted[0] = 0;
    if (!cdaPath || !extracted)
        return NK_E_INVALIDARG;
    tNKCDATRACK track = {};
    NKRESULT hr = NkCd_ReadCdaFile(cdaPath, &track);
    if (hr != NK_S_OK)
        return hr;
    const std::wstring target = TargetName(cdaPath);
    if (target.size() >= MAX_PATH)
        return NK_E_PATHTOOLONG;
    {
        CWaitCursor wait;
        hr = Extract(cdaPath, track, target);
    }
    if (NK_FAILED(hr)) {
        wchar_t text[600];
        Frame_FormatString(text, 600, IDS_OPEN_CDEXTRACT_FAILED, cdaPath);
        NkErrorHandler_DetailsAddString(hr, L"%s", text);
        return hr;
    }
    wcscpy(extracted, target.c_str());
    return NK_S_OK;
}
