/*
 * Lists the installed video and audio compressors and keeps the answer in a file, so that the
 * drivers are not loaded on every call. CodecList_Get builds a signature text from the registry,
 * system.ini and the driver files and compares it with the one stored in the file. On a match the
 * unpacked list is returned; otherwise Probe asks Video for Windows and the ACM, and Pack's bytes
 * are written out under a temporary name first. Pack and Unpack must agree byte for byte, so a
 * change to one needs the same change to the other and a new kVersion.
 */
#include "platform/fileio/fio_codecs.h"

#include <shlobj.h>
#include <vfw.h>
#include <msacm.h>

#include <string.h>
#include <wchar.h>

namespace fio {

namespace {

// Installed compressors that take 24-bit frames of a common size.
std::vector<tVFWCODEC> ProbeVideo()
{
    std::vector<tVFWCODEC> codecs;
    // A row of 320 * 3 = 960 bytes is already a multiple of 4, so biSizeImage is 230,400 with no
    // padding.
    BITMAPINFOHEADER in = {};
    in.biSize = sizeof(in);
    in.biWidth = 320;
    in.biHeight = 240;
    in.biPlanes = 1;
    in.biBitCount = 24;
    in.biCompression = BI_RGB;
    in.biSizeImage = 320 * 240 * 3;
    // Handlers are numbered from 0 and the first number ICInfo does not know ends the list; 64
    // only bounds the loop.
    for (DWORD i = 0; i < 64; ++i) {
        ICINFO info = {};
        info.dwSize = sizeof(info);
        if (!ICInfo(ICTYPE_VIDEO, i, &info))
            break;
        HIC hic = ICOpen(ICTYPE_VIDEO, info.fccHandler, ICMODE_COMPRESS);
        if (!hic)
            continue;
        ICINFO got = {};
        got.dwSize = sizeof(got);
        const bool named = ICGetInfo(hic, &got, sizeof(got)) != 0;
        // With a null output format the compressor is asked whether it takes this input at all,
        // whatever it would make of it.
        const bool takes = ICCompressQuery(hic, &in, nullptr) == ICERR_OK;
        // Closed before the answer is looked at, so that both outcomes give the handle back.
        ICClose(hic);
        if (takes)
            codecs.push_back({info.fccHandler, named && got.szDescription[0] ? got.szDescription : L"Installed compressor"});
    }
    return codecs;
}

// A format tag and the first driver that reported it, gathered during the enumeration so that the
// drivers are opened only after it has ended.
struct tACMTAG {
    DWORD tag;
    HACMDRIVERID driver;
    std::wstring name;
};

// Instance carries the address of ProbeAudio's vector. TRUE is returned even for tags passed over,
// because FALSE would end the enumeration.
BOOL CALLBACK CollectTag(HACMDRIVERID driver, LPACMFORMATTAGDETAILSW details, DWORD_PTR instance, DWORD)
{
    auto* tags = reinterpret_cast<std::vector<tACMTAG>*>(instance);
    const DWORD tag = details->dwFormatTag;
    if (tag == WAVE_FORMAT_PCM || tag == WAVE_FORMAT_IEEE_FLOAT || tag == WAVE_FORMAT_EXTENSIBLE)
        return TRUE;
    // A tag offered by several drivers stays with the one reported first, so it is probed and
    // listed once.
    for (const tACMTAG& t : *tags)
        if (t.tag == tag)
            return TRUE;
    tags->push_back({tag, driver, details->szFormatTag});
    return TRUE;
}

// Each tag's own driver is asked: a question put to every driver at once costs about 15 ms a
// format under Wine.
std::vector<tACMCODEC> ProbeAudio()
{
    std::vector<tACMCODEC> codecs;
    DWORD maxFormat = 0;
    // The buffers below are cast to WAVEFORMATEX, so a largest format smaller than that structure
    // ends the probe.
    if (acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &maxFormat) != 0 || maxFormat < sizeof(WAVEFORMATEX))
        return codecs;
    std::vector<tACMTAG> tags;
    ACMFORMATTAGDETAILSW details = {};
    details.cbStruct = sizeof(details);
    acmFormatTagEnumW(nullptr, &details, CollectTag, reinterpret_cast<DWORD_PTR>(&tags), 0);
    for (const tACMTAG& t : tags) {
        HACMDRIVER driver = nullptr;
        if (acmDriverOpen(&driver, t.driver, 0) != 0)
            continue;
        WAVEFORMATEX pcm = {WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
        // Sized for the largest format of any driver, since the suggestion writes its extra bytes
        // behind the WAVEFORMATEX.
        std::vector<uint8_t> bytes(maxFormat, 0);
        WAVEFORMATEX* dst = reinterpret_cast<WAVEFORMATEX*>(bytes.data());
        dst->wFormatTag = static_cast<WORD>(t.tag);
        // The flag fixes only the tag; rate, channels and the rest are the driver's choice.
        bool takes = acmFormatSuggest(driver, &pcm, dst, maxFormat, ACM_FORMATSUGGESTF_WFORMATTAG) == 0;
        if (takes) {
            // The PCM the compressor takes for that format.
            pcm.nChannels = dst->nChannels;
            pcm.nSamplesPerSec = dst->nSamplesPerSec;
            // The sample size stays 16 bits, so a suggestion of 8,000 Hz mono gives a block of 2
            // bytes and 16,000 bytes a second.
            pcm.nBlockAlign = static_cast<WORD>(2 * pcm.nChannels);
            pcm.nAvgBytesPerSec = pcm.nBlockAlign * pcm.nSamplesPerSec;
            // The format's own length is checked before acmStreamOpen reads its extra bytes. The
            // query flag only asks whether the conversion is possible, so there is no stream to
            // close.
            takes = pcm.nChannels && pcm.nChannels <= 2 && pcm.nSamplesPerSec &&
                    sizeof(WAVEFORMATEX) + dst->cbSize <= maxFormat &&
                    acmStreamOpen(nullptr, driver, &pcm, dst, nullptr, 0, 0,
                                  ACM_STREAMOPENF_QUERY | ACM_STREAMOPENF_NONREALTIME) == 0;
        }
        acmDriverClose(driver, 0);
        if (!takes)
            continue;
        // Cut to the bytes in use, the length Unpack insists on: an MP3 format with cbSize 12
        // keeps 18 + 12 = 30 bytes.
        bytes.resize(sizeof(WAVEFORMATEX) + dst->cbSize);
        codecs.push_back({t.name, pcm, std::move(bytes)});
    }
    return codecs;
}

// "name=value" for each value of the key, in the registry's order; nothing when it is absent.
void AddValues(std::wstring* out, HKEY root, const wchar_t* path, std::vector<std::wstring>* drivers)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        wchar_t data[512];
        // Set again for each value because the call overwrites them. One character of data is held
        // back, so 1,022 bytes at most arrive and index 511 is still free for the terminator.
        DWORD nameChars = 256, dataBytes = sizeof(data) - sizeof(wchar_t), type = 0;
        const LONG r = RegEnumValueW(key, i, name, &nameChars, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataBytes);
        if (r == ERROR_NO_MORE_ITEMS)
            break;
        if (r != ERROR_SUCCESS) {
            // A value too long for the buffers still changes the signature when it comes or goes.
            *out += L"?\n";
            continue;
        }
        // Registry strings may be stored without a terminating zero.
        data[dataBytes / sizeof(wchar_t)] = 0;
        *out += name;
        *out += L'=';
        // Other types add only their type and length: a DWORD value gives "4:4".
        if (type == REG_SZ || type == REG_EXPAND_SZ) {
            *out += data;
            // The ACM priorities pass null here, as their values are not looked up as driver
            // files.
            if (drivers)
                drivers->push_back(data);
        } else {
            *out += std::to_wstring(type) + L':' + std::to_wstring(dataBytes);
        }
        *out += L'\n';
    }
    RegCloseKey(key);
}

// The file's size and time, or "-" when there is none.
std::wstring Stamp(const wchar_t* path)
{
    WIN32_FILE_ATTRIBUTE_DATA a;
    if (!path || !*path || !GetFileAttributesExW(path, GetFileExInfoStandard, &a))
        return L"-";
    wchar_t text[96];
    _snwprintf(text, 96, L"%lu.%lu.%lu.%lu", a.nFileSizeHigh, a.nFileSizeLow, a.ftLastWriteTime.dwHighDateTime,
               a.ftLastWriteTime.dwLowDateTime);
    // _snwprintf leaves the text unterminated when it fills the buffer. Four 32-bit numbers and
    // three dots need at most 43 characters, so nothing is cut.
    text[95] = 0;
    return text;
}

const char kMagic[4] = {'T', 'V', 'C', 'L'};
// Unpack refuses any other number, which makes the list be probed and written again.
const uint32_t kVersion = 1;
// Bounds that Unpack puts on counts, on the characters of a name and on the bytes of a format
// before it reserves memory for them.
const uint32_t kMostCodecs = 256, kMostChars = 4096, kMostFormat = 4096;

void PutU32(std::vector<uint8_t>* out, uint32_t v)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&v);
    out->insert(out->end(), p, p + 4);
}

// The length is in characters and no terminator follows: "abc" takes 4 + 6 = 10 bytes.
void PutText(std::vector<uint8_t>* out, const std::wstring& text)
{
    PutU32(out, static_cast<uint32_t>(text.size()));
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data());
    out->insert(out->end(), p, p + text.size() * sizeof(wchar_t));
}

// A cursor over the file's bytes; at never passes end, because each read is checked against what
// is left.
struct tREAD {
    const uint8_t* at;
    const uint8_t* end;
    bool Bytes(void* into, size_t n)
    {
        // Compares with the remaining bytes instead of forming at + n, which could point beyond
        // the buffer.
        if (static_cast<size_t>(end - at) < n)
            return false;
        memcpy(into, at, n);
        at += n;
        return true;
    }
    bool U32(uint32_t* v) { return Bytes(v, 4); }
    bool Text(std::wstring* text, uint32_t most)
    {
        uint32_t n = 0;
        // The length is checked against the remaining bytes before the text is allocated, so a
        // false length costs no memory.
        if (!U32(&n) || n > most || static_cast<size_t>(end - at) < n * sizeof(wchar_t))
            return false;
        text->assign(n, L'\0');
        return Bytes(text->data(), n * sizeof(wchar_t));
    }
};

// What the list depends on: the drivers' registration (registry and system.ini), the ACM's
// priorities and each driver file's size and time.
std::wstring Signature()
{
    std::wstring s = L"registry\n";
    std::vector<std::wstring> drivers;
    AddValues(&s, HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32", &drivers);
    s += L"acm\n";
    AddValues(&s, HKEY_CURRENT_USER, L"Software\\Microsoft\\Multimedia\\Audio Compression Manager\\Priority v4.00",
              nullptr);
    // The drivers system.ini registers, as "name=file" strings one after another.
    s += L"system.ini\n";
    std::vector<wchar_t> section(16384, 0);
    const DWORD n = GetPrivateProfileSectionW(L"drivers32", section.data(), static_cast<DWORD>(section.size()), L"system.ini");
    // The section comes as zero-terminated strings with an empty one at the end; each step goes
    // past one string and its terminator.
    for (const wchar_t* entry = section.data(); entry < section.data() + n && *entry; entry += wcslen(entry) + 1) {
        s += entry;
        s += L'\n';
        if (const wchar_t* eq = wcschr(entry, L'='))
            drivers.push_back(eq + 1);
    }
    s += L"files\n";
    for (const std::wstring& d : drivers) {
        wchar_t path[MAX_PATH] = L"";
        // A result of MAX_PATH or more is the length needed, not a path, and counts as not found.
        // Such a driver is stamped "-", so the signature changes once its file can be found.
        const DWORD found = SearchPathW(nullptr, d.c_str(), nullptr, MAX_PATH, path, nullptr);
        s += d + L'=' + Stamp(found && found < MAX_PATH ? path : nullptr) + L'\n';
    }
    return s;
}

tCODECLIST Probe()
{
    tCODECLIST list;
    list.video = ProbeVideo();
    list.audio = ProbeAudio();
    return list;
}

// Layout: magic, version, signature, the video count with each handler and name, then the audio
// count with each name, PCM format, format length and format bytes.
std::vector<uint8_t> Pack(const std::wstring& signature, const tCODECLIST& list)
{
    std::vector<uint8_t> out(kMagic, kMagic + 4);
    PutU32(&out, kVersion);
    PutText(&out, signature);
    PutU32(&out, static_cast<uint32_t>(list.video.size()));
    for (const tVFWCODEC& c : list.video) {
        PutU32(&out, c.fcc);
        PutText(&out, c.name);
    }
    PutU32(&out, static_cast<uint32_t>(list.audio.size()));
    for (const tACMCODEC& c : list.audio) {
        PutText(&out, c.name);
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&c.pcm);
        out.insert(out.end(), p, p + sizeof(WAVEFORMATEX));
        PutU32(&out, static_cast<uint32_t>(c.format.size()));
        out.insert(out.end(), c.format.begin(), c.format.end());
    }
    return out;
}

// Refuses anything but a whole, well-formed file.
bool Unpack(const uint8_t* data, size_t size, std::wstring* signature, tCODECLIST* list)
{
    if (!data || size < 8 || memcmp(data, kMagic, 4) != 0)
        return false;
    tREAD r = {data + 4, data + size};
    uint32_t version = 0, count = 0;
    // Filled locally, so the caller's signature and list stay untouched when a later entry is
    // refused.
    tCODECLIST got;
    std::wstring sig;
    if (!r.U32(&version) || version != kVersion || !r.Text(&sig, 1u << 20) || !r.U32(&count) || count > kMostCodecs)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        tVFWCODEC c;
        if (!r.U32(&c.fcc) || !r.Text(&c.name, kMostChars))
            return false;
        got.video.push_back(std::move(c));
    }
    if (!r.U32(&count) || count > kMostCodecs)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        tACMCODEC c;
        uint32_t bytes = 0;
        if (!r.Text(&c.name, kMostChars) || !r.Bytes(&c.pcm, sizeof(WAVEFORMATEX)) || !r.U32(&bytes) ||
            bytes < sizeof(WAVEFORMATEX) || bytes > kMostFormat || static_cast<size_t>(r.end - r.at) < bytes)
            return false;
        c.format.assign(r.at, r.at + bytes);
        r.at += bytes;
        // The format is whole: its extra bytes are those the file gives it.
        const WAVEFORMATEX* f = reinterpret_cast<const WAVEFORMATEX*>(c.format.data());
        // Whoever follows cbSize must stay inside the vector: a format of 30 bytes has to state 12
        // extra ones.
        if (sizeof(WAVEFORMATEX) + f->cbSize != bytes || c.pcm.wFormatTag != WAVE_FORMAT_PCM || !c.pcm.nChannels ||
            c.pcm.nChannels > 2 || !c.pcm.nSamplesPerSec)
            return false;
        got.audio.push_back(std::move(c));
    }
    if (r.at != r.end)
        return false;
    *signature = std::move(sig);
    *list = std::move(got);
    return true;
}

} // namespace

tCODECLIST CodecList_Get(const std::wstring& file)
{
    if (file.empty())
        return Probe();
    // Taken before the drivers are asked: if one is installed during the probe, the stored
    // signature is already out of date and the next call probes again.
    const std::wstring signature = Signature();
    HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        LARGE_INTEGER size = {};
        std::vector<uint8_t> bytes;
        DWORD got = 0;
        if (GetFileSizeEx(h, &size) && size.QuadPart > 0 && size.QuadPart < (4 << 20)) {
            bytes.resize(static_cast<size_t>(size.QuadPart));
            if (!ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) || got != bytes.size())
                bytes.clear();
        }
        CloseHandle(h);
        std::wstring kept;
        tCODECLIST list;
        // Unpack shows that the file is whole, the comparison that it is still current; both are
        // needed.
        if (!bytes.empty() && Unpack(bytes.data(), bytes.size(), &kept, &list) && kept == signature)
            return list;
    }
    tCODECLIST list = Probe();
    // Written beside and swapped in, so that a reader never sees half a file; a folder that cannot
    // be written only means asking again next time.
    const std::vector<uint8_t> bytes = Pack(signature, list);
    if (const size_t slash = file.find_last_of(L'\\'); slash != std::wstring::npos)
        SHCreateDirectoryExW(nullptr, file.substr(0, slash).c_str(), nullptr);
    // The process and thread numbers keep two writers from sharing one temporary file.
    const std::wstring temp = file + L"." + std::to_wstring(GetCurrentProcessId()) + L"." +
                              std::to_wstring(GetCurrentThreadId()) + L".tmp";
    h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        DWORD put = 0;
        const bool written = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) &&
                             put == bytes.size();
        CloseHandle(h);
        // The temporary file is removed if either the write or the swap failed; the probed list is
        // returned all the same.
        if (!written || !MoveFileExW(temp.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING))
            DeleteFileW(temp.c_str());
    }
    return list;
}

} // namespace fio
