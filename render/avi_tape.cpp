// LIST "INFO" with the tape information of an AVI file, edited in place after the header list.
#include "render/avi_tape.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "nkriff.h"

namespace {

// Makes room for tape information in an AVI file's header area and writes it there in place, so
// that everything behind that area keeps its offset. Two steps run on one open file: the header
// list is rebuilt without its JUNK and surplus super index slots, the bytes won going into one
// JUNK chunk behind it, and the INFO list is then laid over that room. The order matters, since
// the second step finds only what stands directly after the header list. Each step reads a region
// into memory, edits it at unchanged size and writes it back whole.
constexpr uint32_t kList = NKFOURCC('L', 'I', 'S', 'T');
constexpr uint32_t kJunk = NKFOURCC('J', 'U', 'N', 'K');
constexpr uint32_t kHdrl = NKFOURCC('h', 'd', 'r', 'l');
constexpr uint32_t kStrl = NKFOURCC('s', 't', 'r', 'l');
constexpr uint32_t kIndx = NKFOURCC('i', 'n', 'd', 'x');
constexpr uint32_t kInfo = NKFOURCC('I', 'N', 'F', 'O');
constexpr uint32_t kMostRoom = 0x40000;
constexpr NKRESULT kOpenFailed = static_cast<NKRESULT>(0x8004E007);
constexpr NKRESULT kReadFailed = static_cast<NKRESULT>(0x8004E008);
constexpr NKRESULT kWriteFailed = static_cast<NKRESULT>(0x8004E009);

uint32_t Get32(const uint8_t* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void Put32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

void Append32(std::vector<uint8_t>& out, uint32_t v)
{
    uint8_t b[4];
    Put32(b, v);
    out.insert(out.end(), b, b + 4);
}

// A chunk's whole size: header, data and pad byte.
uint32_t Whole(uint32_t dataSize)
{
    return 8 + dataSize + (dataSize & 1);
}

// The stream list without its spare room; freed gets the bytes it gave up.
NKRESULT CompactStreamList(std::vector<uint8_t>& list, int32_t spare, uint32_t* freed)
{
    *freed = 0;
    if (list.size() < 12 || Get32(list.data()) != kList || Get32(list.data() + 8) != kStrl)
        return NK_E_INVALIDARG;
    const size_t end = std::min<size_t>(list.size(), 8 + static_cast<size_t>(Get32(list.data() + 4)));
    std::vector<uint8_t> out(list.begin(), list.begin() + 12);
    size_t at = 12;
    bool room = false;
    while (at + 8 <= end) {
        const uint32_t id = Get32(&list[at]), size = Get32(&list[at + 4]);
        const size_t whole = Whole(size);
        if (at + whole > end) {
            out.insert(out.end(), list.begin() + static_cast<ptrdiff_t>(at), list.begin() + static_cast<ptrdiff_t>(end));
            at = end;
            break;
        }
        const uint8_t* data = &list[at + 8];
        // A JUNK chunk of 8 data bytes or fewer stays unless something before it has already been
        // freed; larger ones go.
        if (id == kJunk && (size > 8 || room)) {
            *freed += static_cast<uint32_t>(whole);
            room = true;
        } else if (id == kIndx && size >= 24 && (data[0] | (data[1] << 8)) > 0) {
            // A super index begins with 24 bytes, holding the entry size in 32-bit words at offset
            // 0 and the number of entries in use at offset 4; the slots follow.
            const uint32_t words = data[0] | (data[1] << 8);
            const uint32_t inUse = Get32(data + 4);
            const uint32_t slots = (size - 24) / (4 * words);
            // Summed in 64 bits, so a large count cannot wrap and pass the test below.
            const uint64_t kept = static_cast<uint64_t>(inUse) + static_cast<uint32_t>(spare);
            // Trims only when at least two slots are gained. With 4 words an entry, 256 slots, 1
            // in use and 4 spare, 5 are kept: the data shrinks from 4120 to 104 bytes and 4016 are
            // freed. A trimmed index has exactly the kept slots, so a second run with the same
            // spare count leaves it alone.
            if (slots >= kept + 2) {
                const uint32_t newSize = 24 + static_cast<uint32_t>(kept) * 4 * words;
                Append32(out, id);
                Append32(out, newSize);
                out.insert(out.end(), data, data + newSize);
                if (newSize & 1)
                    out.push_back(0);
                *freed += static_cast<uint32_t>(whole - Whole(newSize));
                room = true;
            } else {
                out.insert(out.end(), list.begin() + static_cast<ptrdiff_t>(at),
                           list.begin() + static_cast<ptrdiff_t>(at + whole));
            }
        } else {
            out.insert(out.end(), list.begin() + static_cast<ptrdiff_t>(at), list.begin() + static_cast<ptrdiff_t>(at + whole));
        }
        at += whole;
    }
    Put32(&out[4], static_cast<uint32_t>(out.size() - 8));
    list.swap(out);
    return 1;
}

// A short read counts as failure: ReadFile reports success at the end of the file even with fewer
// bytes, so the count is compared too.
bool ReadAt(HANDLE file, int64_t at, void* buffer, DWORD bytes)
{
    LARGE_INTEGER pos;
    pos.QuadPart = at;
    DWORD got = 0;
    return SetFilePointerEx(file, pos, nullptr, FILE_BEGIN) && ReadFile(file, buffer, bytes, &got, nullptr) && got == bytes;
}

bool WriteAt(HANDLE file, int64_t at, const void* buffer, DWORD bytes)
{
    LARGE_INTEGER pos;
    pos.QuadPart = at;
    DWORD put = 0;
    return SetFilePointerEx(file, pos, nullptr, FILE_BEGIN) && WriteFile(file, buffer, bytes, &put, nullptr) && put == bytes;
}

// Where the header list ends (with its pad byte).
NKRESULT HeaderEnd(HANDLE file, int64_t* start, int64_t* end)
{
    tRIFFCHUNK chunk = {};
    const NKRESULT hr = riff_FindListChunkFromStart(file, kHdrl, &chunk);
    if (NK_FAILED(hr))
        return hr;
    *start = chunk.start;
    *end = chunk.start + Whole(chunk.size);
    return NK_S_OK;
}

} // namespace

// Builds the new list in a separate vector and copies it back only at the end, so an early return
// leaves the buffer untouched.
NKRESULT AviTape_CompactHdrl(uint32_t size, uint8_t* buffer, int32_t spare, uint32_t* junkSize)
{
    // The sum is made in 64 bits so that a huge list size cannot wrap and seem to fit.
    if (!buffer || size < 12 || (size & 1) || Get32(buffer) != kList || Get32(buffer + 8) != kHdrl ||
        8 + static_cast<uint64_t>(Get32(buffer + 4)) > size)
        return NK_E_INVALIDARG;
    const size_t end = 8 + static_cast<size_t>(Get32(buffer + 4));
    // True when at least a chunk header lies behind the list. Its id is not checked and those
    // bytes are overwritten below, so the caller must pass nothing but JUNK there.
    const bool follower = end + 8 <= size;
    std::vector<uint8_t> out(buffer, buffer + 12);
    size_t at = 12;
    while (at + 8 <= end) {
        const uint32_t id = Get32(buffer + at), chunkSize = Get32(buffer + at + 4);
        const size_t whole = Whole(chunkSize);
        if (at + whole > end) {
            out.insert(out.end(), buffer + at, buffer + end);
            break;
        }
        if (id == kJunk && (chunkSize > 8 || follower)) {
            // Its room joins the JUNK after the list.
        } else if (id == kList && chunkSize >= 4 && Get32(buffer + at + 8) == kStrl) {
            std::vector<uint8_t> list(buffer + at, buffer + at + whole);
            uint32_t freed = 0;
            const NKRESULT hr = CompactStreamList(list, spare, &freed);
            if (NK_FAILED(hr))
                return hr;
            out.insert(out.end(), list.begin(), list.end());
        } else {
            out.insert(out.end(), buffer + at, buffer + at + whole);
        }
        at += whole;
    }
    Put32(&out[4], static_cast<uint32_t>(out.size() - 8));
    // Counts everything dropped above plus the old chunk behind the list: a region of 10240 bytes
    // whose list shrinks to 2000 leaves 8240, which makes a JUNK chunk with 8232 data bytes.
    const uint32_t rest = size - static_cast<uint32_t>(out.size());
    if (rest >= 8) {
        Append32(out, kJunk);
        Append32(out, rest - 8);
        out.resize(size, 0);
    } else if (rest > 0) {
        // Too little for a chunk of its own: the list keeps it.
        out.resize(size, 0);
        Put32(&out[4], size - 8);
    }
    memcpy(buffer, out.data(), size);
    // The buffer has been rewritten in this case too, but junkSize is left unset.
    if (!follower)
        return 1;
    if (junkSize)
        *junkSize = rest >= 8 ? rest - 8 : 0;
    return NK_S_OK;
}

NKRESULT AviTape_CompactHeader(HANDLE file, int32_t spare, uint32_t* junkSize)
{
    int64_t start = 0, end = 0;
    NKRESULT hr = HeaderEnd(file, &start, &end);
    if (NK_FAILED(hr))
        return hr;
    uint8_t next[8];
    if (!ReadAt(file, end, next, 8))
        return kReadFailed;
    int64_t regionEnd = end;
    // Only one JUNK chunk directly behind the list is taken in; without one, only room inside the
    // list can be gathered.
    if (Get32(next) == kJunk)
        regionEnd += Whole(Get32(next + 4));
    if (regionEnd - start > 0x10000000)
        return kReadFailed;
    std::vector<uint8_t> region;
    try {
        region.resize(static_cast<size_t>(regionEnd - start));
    } catch (...) {
        return NK_E_OUTOFMEMORY;
    }
    if (!ReadAt(file, start, region.data(), static_cast<DWORD>(region.size())))
        return kReadFailed;
    hr = AviTape_CompactHdrl(static_cast<uint32_t>(region.size()), region.data(), spare, junkSize);
    // A result of 1 passes as well, so a list without a JUNK chunk behind it is still written
    // back.
    if (NK_SUCCEEDED(hr) && !WriteAt(file, start, region.data(), static_cast<DWORD>(region.size())))
        return kWriteFailed;
    return hr;
}

NKRESULT AviTape_BuildInfoList(uint32_t size, uint8_t* buffer, const tAVITAPEENTRY* entries, int32_t count)
{
    if (!buffer || size < 12)
        return static_cast<NKRESULT>(0x8000FFFF);
    // The list size at offset 4 is filled in last, as it depends on how many entries fit.
    Put32(buffer, kList);
    Put32(buffer + 8, kInfo);
    uint32_t at = 12;
    for (int32_t i = 0; i < count; ++i) {
        const wchar_t* text = entries[i].text ? entries[i].text : L"";
        const int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);   // with its zero
        // An entry that cannot be converted or does not fit ends the list; later ones are not
        // tried, even shorter ones.
        if (n <= 0)
            break;
        const uint32_t whole = Whole(static_cast<uint32_t>(n));
        if (at + whole > size)
            break;
        Put32(buffer + at, entries[i].id);
        Put32(buffer + at + 4, static_cast<uint32_t>(n));
        WideCharToMultiByte(CP_ACP, 0, text, -1, reinterpret_cast<char*>(buffer + at + 8), n, nullptr, nullptr);
        // The buffer can hold old file data, so the pad byte is cleared by hand.
        if (n & 1)
            buffer[at + 8 + n] = 0;
        at += whole;
    }
    const uint32_t rest = size - at;
    // A chunk header needs 8 bytes; with less left, the list size is stretched over the rest so
    // that the next chunk is still found at the region's end. The data of the closing JUNK is not
    // cleared.
    if (rest >= 8) {
        Put32(buffer + at, kJunk);
        Put32(buffer + at + 4, rest - 8);
        Put32(buffer + 4, at - 8);
    } else {
        Put32(buffer + 4, size - 8);
    }
    return NK_S_OK;
}

NKRESULT AviTape_WriteInfoList(HANDLE file, const tAVITAPEENTRY* entries, int32_t count)
{
    int64_t start = 0, at = 0;
    NKRESULT hr = HeaderEnd(file, &start, &at);
    if (NK_FAILED(hr))
        return hr;
    // The room: every JUNK and INFO list right after the header list.
    uint32_t region = 0;
    uint8_t header[12];
    if (!ReadAt(file, at, header, 12))
        return kReadFailed;
    for (;;) {
        const uint32_t id = Get32(header);
        // INFO lists count as room, so writing again replaces the earlier entries instead of
        // adding a second list.
        if (id != kJunk && !(id == kList && Get32(header + 8) == kInfo))
            break;
        region += Whole(Get32(header + 4));
        // The chunk that reaches the limit is already counted; an unreadable next header, as at
        // the end of the file, just ends the run.
        if (region >= kMostRoom || !ReadAt(file, at + region, header, 12))
            break;
    }
    // 20 bytes are the 12 of an empty INFO list and the 8 of a JUNK header.
    if (region < 20)
        return 1;
    std::vector<uint8_t> buffer(region);
    if (!ReadAt(file, at, buffer.data(), region))
        return kReadFailed;
    hr = AviTape_BuildInfoList(region, buffer.data(), entries, count);
    if (NK_SUCCEEDED(hr) && !WriteAt(file, at, buffer.data(), region))
        return kWriteFailed;
    return hr;
}

NKRESULT AviTape_WriteInfo(const wchar_t* path, const wchar_t* tape, const wchar_t* startText, const wchar_t* endText)
{
    HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return kOpenFailed;
    uint32_t junk = 0;
    NKRESULT hr = AviTape_CompactHeader(file, 4, &junk);
    // The list is written only after a successful compaction, a result of 1 included. Null start
    // or end texts become empty strings in AviTape_BuildInfoList.
    if (NK_SUCCEEDED(hr)) {
        const tAVITAPEENTRY entries[] = {
            {NKFOURCC('T', 'A', 'P', 'E'), tape ? tape : L""},
            {NKFOURCC('T', 'C', 'O', 'D'), startText},
            {NKFOURCC('T', 'C', 'D', 'O'), endText},
            {NKFOURCC('V', 'M', 'A', 'J'), L"3"},
            {NKFOURCC('V', 'M', 'I', 'N'), L"0"},
        };
        hr = AviTape_WriteInfoList(file, entries, 5);
    }
    CloseHandle(file);
    return hr;
}

// The second number is the moment just after the stretch: timecodeIn 36000000000 (one hour), start
// 50000000 and length 100000000 give "36050000000" and "36150000000".
NKRESULT AviTape_WriteInfoForRange(const wchar_t* path, const wchar_t* tape, int64_t timecodeIn, int64_t start,
                                   int64_t length)
{
    wchar_t first[32], last[32];
    _snwprintf(first, 32, L"%lld", static_cast<long long>(timecodeIn + start));
    _snwprintf(last, 32, L"%lld", static_cast<long long>(timecodeIn + start + length));
    // _snwprintf leaves out the closing zero when the text fills the buffer.
    first[31] = last[31] = 0;
    return AviTape_WriteInfo(path, tape, first, last);
}
