// Disc images: CUE sheets with raw BIN files of 2,352-byte CD-DA sectors. The recorder writes them
// under temporary names and names them only once complete; the reader checks a sheet against its
// files before it is taken as a disc.
#include "nk_cdimage.h"
#include "nksync.h"

#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <string>
#include <vector>

namespace {

// These values are negative as int32_t, so the parsing and reading code below can test r < 0 for
// failure while zero means success.
const int32_t kOpenFailed = static_cast<int32_t>(0x8004E007);
const int32_t kBadData = static_cast<int32_t>(0x8004E008);
const int32_t kWriteFailed = static_cast<int32_t>(0x8004E009);
const int32_t kCancelled = static_cast<int32_t>(0x8004E00C);
const int32_t kInvalidArg = static_cast<int32_t>(0x80070057);
const int32_t kDiscClosed = static_cast<int32_t>(0x8004E0CA);

const uint32_t kSector = NKCD_SECTOR_BYTES;
const uint32_t kFramesPerSector = NKCD_SECTOR_FRAMES;
// Sectors read or written per step: about 2 MB.
const uint32_t kSectorsPerStep = 896;
// A track-at-once image that is still open says so in its first line.
const char kOpenMark[] = "REM SESSION OPEN";

// Guards g_ImagePath alone. An empty g_ImagePath means that no path was set and
// CdImage_DefaultPath has to work one out.
CSrwLock g_PathLock;
wchar_t g_ImagePath[MAX_PATH];

// The caller may pass no buffer at all. A text that is too long is cut, and lstrcpynW still ends
// it with a null.
void SetError(wchar_t* error, int32_t chars, const std::wstring& text)
{
    if (error && chars > 0)
        lstrcpynW(error, text.c_str(), chars);
}

// A disc time is minutes, seconds and frames at 75 sectors a second. Sector 10000 gives 10000 /
// 4500 = 2 minutes, 133 % 60 = 13 seconds and 10000 % 75 = 25, so "02:13:25".
std::wstring Msf(uint32_t sector)
{
    wchar_t t[16];
    swprintf(t, 16, L"%02u:%02u:%02u", sector / (75 * 60), (sector / 75) % 60, sector % 75);
    return t;
}

// Converts to the ANSI code page, in which the sheets are written. max counts wide characters of
// the input, not bytes of the result; a result that does not fit the buffer makes the conversion
// return 0 and gives an empty string.
std::string Narrow(const wchar_t* s, size_t max = 4096)
{
    if (!s || !*s)
        return {};
    char buf[4096];
    const int n = WideCharToMultiByte(CP_ACP, 0, s, static_cast<int>(std::min(wcslen(s), max)), buf,
                                      sizeof buf - 1, nullptr, nullptr);
    return std::string(buf, n > 0 ? n : 0);
}

std::wstring Wide(const std::string& s)
{
    if (s.empty())
        return {};
    std::wstring w(s.size(), L'\0');
    const int n = MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), &w[0], static_cast<int>(w.size()));
    w.resize(n > 0 ? n : 0);
    return w;
}

std::wstring FolderOf(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring NameOf(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// A dot counts as the start of an extension only behind the last slash: "C:\a.b\disc" becomes
// "C:\a.b\disc.bin", while "disc.cue" becomes "disc.bin".
std::wstring BinPathFor(const std::wstring& cue)
{
    const size_t dot = cue.find_last_of(L'.');
    const size_t slash = cue.find_last_of(L"\\/");
    const std::wstring stem = (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash)) ? cue.substr(0, dot) : cue;
    return stem + L".bin";
}

// A short write counts as a failure too, so callers need not compare byte counts.
bool WriteAll(HANDLE f, const void* data, DWORD n)
{
    DWORD done = 0;
    return WriteFile(f, data, n, &done, nullptr) && done == n;
}

// Escapes a text for a quoted CUE field (the sheet has no escape: quotes become apostrophes).
std::string Quoted(const wchar_t* text, size_t max)
{
    std::string s = Narrow(text, max);
    std::replace(s.begin(), s.end(), '"', '\'');
    s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n'; }), s.end());
    return "\"" + s + "\"";
}

// Times are in units of 100 ns: 10,000,000 * 441 / 100000 = 44100 samples for one second. Sample 1
// lies at 226.76 units; stored as 227 it gives 100107 / 100000 = 1, whereas 226 would truncate to
// 0. Zero and negative times give sample 0.
uint32_t SampleOf(int64_t t)
{
    // Positions carry one extra unit so that truncation lands on the exact sample.
    return t <= 0 ? 0 : static_cast<uint32_t>(t * 441 / 100000);
}

// A track covers the sectors from start up to but not including end, so its length is end - start
// and a track that follows without a gap starts at the previous end.
struct tLAYOUTTRACK {
    uint32_t start = 0;      // sector of index 1
    uint32_t end = 0;        // sector after its last
    uint32_t flags = 0;
    std::string isrc, title;
    std::vector<uint32_t> indexes;   // sectors of index 2 on
};

// The tracks of a disc-at-once layout, in sectors; false with the reason when the disc cannot hold it.
bool PlanLayout(const tNKDAOXBURN* burn, std::vector<tLAYOUTTRACK>& tracks, uint32_t capacity, std::wstring& why)
{
    const tNKLIST* list = burn->pEntries;
    const int32_t n = list ? list->nCount : 0;
    const auto* items = list ? static_cast<const tNKCDLAYOUTENTRY*>(list->pItems) : nullptr;
    for (int32_t i = 0; i < n; ++i) {
        const tNKCDLAYOUTENTRY& e = items[i];
        // An index entry adds no track: it attaches to the last track collected so far, so the
        // list has to hold a track before its index entries. Index entries ahead of the first
        // track are skipped.
        const bool index = e.pCdData && (e.pCdData->dwFlags & NKCDENTRY_INDEX);
        const uint32_t sector = SampleOf(e.nPosition) / kFramesPerSector;
        if (index) {
            if (tracks.empty())
                continue;
            tLAYOUTTRACK& t = tracks.back();
            // t.start already serves as index 1, so the first entry kept becomes index 2. An entry
            // that does not lie strictly between the index before it and the track's end is
            // dropped without an error, which keeps the list rising.
            const uint32_t last = t.indexes.empty() ? t.start : t.indexes.back();
            if (sector > last && sector < t.end)
                t.indexes.push_back(sector);
            continue;
        }
        // Items without bit 0 are not tracks. NkCd_WriteDaoImage repeats this test and the index
        // test to pair titles with tracks, so the conditions must change in both places together.
        if (!(e.wFlags & 1))
            continue;
        tLAYOUTTRACK t;
        t.start = sector;
        // The start is rounded down to a sector and the end rounded up, so a part-filled last
        // sector belongs to the track: an end at sample 1000 gives (1000 + 587) / 588 = 2.
        const uint32_t endSample = SampleOf(e.nPosition + e.nLength);
        t.end = (endSample + kFramesPerSector - 1) / kFramesPerSector;
        if (e.pCdData) {
            t.flags = e.pCdData->dwFlags;
            t.isrc = Narrow(e.pCdData->szIsrc, 12);
        }
        // The name sits behind the head in the project's record; the copy keeps none.
        if (!tracks.empty() && t.start < tracks.back().end) {
            why = L"Track " + std::to_wstring(tracks.size() + 1) + L" starts before the end of the track before it.";
            return false;
        }
        if (t.end <= t.start) {
            why = L"Track " + std::to_wstring(tracks.size() + 1) + L" has no length.";
            return false;
        }
        tracks.push_back(t);
    }
    if (tracks.empty()) {
        why = L"The CD layout has no tracks.";
        return false;
    }
    // A first number of 0 or less is taken as 1. The limit applies to the highest number rather
    // than the count: ten tracks from 90 end at 99 and pass, eleven do not.
    const int first = burn->nFirstTrack > 1 ? burn->nFirstTrack : 1;
    if (first + static_cast<int>(tracks.size()) - 1 > 99) {
        why = L"A disc holds at most 99 tracks.";
        return false;
    }
    // 150 sectors are two seconds at 75 a second. The image starts at disc sector 0, so this lead
    // is part of the BIN file.
    if (tracks.front().start < 150) {
        why = L"The first track must start at least two seconds into the disc.";
        return false;
    }
    // The minimum of 300 sectors is checked only on request; otherwise any track with at least one
    // sector passes.
    if (burn->bStrictRedBook) {
        for (size_t i = 0; i < tracks.size(); ++i)
            if (tracks[i].end - tracks[i].start < 4 * 75) {
                why = L"Track " + std::to_wstring(i + first) + L" is shorter than four seconds.";
                return false;
            }
    }
    if (tracks.back().end > capacity) {
        why = L"The layout (" + Msf(tracks.back().end) + L") is longer than the disc holds (" + Msf(capacity) + L").";
        return false;
    }
    return true;
}

// Builds the whole sheet for a single BIN file, so all times are both disc times and positions in
// that file. With open set, the mark goes in first; ParseCue looks for exactly that line, and
// NkCd_AppendTaoTrack adds tracks only to an image that has it.
std::string CueFor(const std::vector<tLAYOUTTRACK>& tracks, const std::wstring& bin, const wchar_t* catalog, int first,
                   bool open)
{
    std::string s;
    if (open)
        s += std::string(kOpenMark) + "\r\n";
    s += "REM COMMENT \"Audio CD image\"\r\n";
    // The catalog number is optional: a null, short or non-numeric one leaves the line out instead
    // of failing the burn. Narrow takes at most the first 13 characters.
    const std::string cat = Narrow(catalog, 13);
    if (cat.size() == 13 && std::all_of(cat.begin(), cat.end(), [](char c) { return c >= '0' && c <= '9'; }))
        s += "CATALOG " + cat + "\r\n";
    s += "FILE " + Quoted(NameOf(bin).c_str(), 255) + " BINARY\r\n";
    uint32_t previousEnd = 0;
    char line[128];
    for (size_t i = 0; i < tracks.size(); ++i) {
        const tLAYOUTTRACK& t = tracks[i];
        snprintf(line, sizeof line, "  TRACK %02d AUDIO\r\n", static_cast<int>(i) + first);
        s += line;
        std::string flags;
        if (t.flags & NKCDENTRY_COPYOK)
            flags += " DCP";
        if (t.flags & NKCDENTRY_EMPHASIS)
            flags += " PRE";
        if (!flags.empty())
            s += "    FLAGS" + flags + "\r\n";
        if (!t.title.empty())
            s += "    TITLE \"" + t.title + "\"\r\n";
        if (t.isrc.size() == 12)
            s += "    ISRC " + t.isrc + "\r\n";
        // A gap before a track is written as its index 0, starting where the previous track ended.
        // A first track at 150 gets INDEX 00 00:00:00 and INDEX 01 00:02:00; a track that follows
        // directly gets no INDEX 00, since both times would be equal and ParseCue wants them to
        // rise.
        const uint32_t pregap = i == 0 ? 0 : previousEnd;
        if (t.start > pregap)
            s += "    INDEX 00 " + Narrow(Msf(pregap).c_str()) + "\r\n";
        s += "    INDEX 01 " + Narrow(Msf(t.start).c_str()) + "\r\n";
        for (size_t k = 0; k < t.indexes.size(); ++k) {
            snprintf(line, sizeof line, "    INDEX %02d ", static_cast<int>(k) + 2);
            s += line + Narrow(Msf(t.indexes[k]).c_str()) + "\r\n";
        }
        previousEnd = t.end;
    }
    return s;
}

// Reads frames from the source into sectors and writes them; the last sector is padded with silence.
int32_t PumpAudio(INkCDAudioSource* source, HANDLE out, uint32_t sectors, PFNNKCDPROGRESS progress, void* context)
{
    std::vector<uint8_t> buf(static_cast<size_t>(kSectorsPerStep) * kSector);
    uint32_t done = 0;
    bool ended = false;
    while (done < sectors) {
        const uint32_t step = std::min(kSectorsPerStep, sectors - done);
        const uint32_t wanted = step * kFramesPerSector;
        uint32_t got = 0;
        // A read may deliver fewer frames than asked, so the loop goes on until the step is full.
        // Zero frames mean the end, and ended keeps the source from being read again in later
        // steps.
        while (!ended && got < wanted) {
            uint32_t n = 0;
            // One frame is 4 bytes: two channels of 16 bits.
            const int32_t r = source->lpVtbl->Read(source, buf.data() + static_cast<size_t>(got) * 4, wanted - got, &n);
            if (r < 0)
                return r;
            // The clamp keeps got within wanted even if the source reports more, as the sizes
            // below are computed from wanted - got.
            got += std::min(n, wanted - got);
            if (n == 0)
                ended = true;
        }
        // The buffer is reused, so without the clearing, the tail would repeat audio from the step
        // before.
        if (got < wanted)
            memset(buf.data() + static_cast<size_t>(got) * 4, 0, static_cast<size_t>(wanted - got) * 4);
        if (!WriteAll(out, buf.data(), step * kSector))
            return kWriteFailed;
        done += step;
        // Progress is reported after the step is on file, and a non-zero answer cancels. This also
        // holds for the last step, when all sectors are already written.
        if (progress && progress(context, done, sectors))
            return kCancelled;
    }
    return 0;
}

// Both moves replace an existing target. The temporary names are the final ones plus ".part" in
// the same folder, and the callers delete what is left of them on failure.
int32_t CommitFiles(const std::wstring& binTmp, const std::wstring& bin, const std::wstring& cueTmp, const std::wstring& cue)
{
    // The BIN first: a sheet never names a file that is not complete.
    if (!MoveFileExW(binTmp.c_str(), bin.c_str(), MOVEFILE_REPLACE_EXISTING))
        return kWriteFailed;
    if (!MoveFileExW(cueTmp.c_str(), cue.c_str(), MOVEFILE_REPLACE_EXISTING))
        return kWriteFailed;
    return 0;
}

// CREATE_ALWAYS empties a file left from an earlier run, so no old text can remain behind the new.
int32_t WriteText(const std::wstring& path, const std::string& text)
{
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return kWriteFailed;
    const bool ok = WriteAll(f, text.data(), static_cast<DWORD>(text.size()));
    CloseHandle(f);
    return ok ? 0 : kWriteFailed;
}

// ---- Reading sheets ----

struct tCUEFILE {
    std::wstring path;
    uint32_t base = 0;       // first sector of the file on the disc
    uint32_t sectors = 0;
};

// -1 marks a value not seen yet, which keeps sector 0 usable as a real position. flags already
// uses the bit values of the control field in the table of contents; FillToc adds the bit for data
// tracks.
struct tCUETRACK {
    int number = 0;
    bool audio = true;
    uint32_t flags = 0;
    int file = -1;
    int32_t index0 = -1, index1 = -1;   // disc sectors
    int lastIndex = -1;
};

// The trailing %c catches leftover text: "00:02:00x" yields four conversions and is refused. The
// largest time, 99:59:74, is sector 449999, so the sum cannot overflow.
bool ParseMsf(const std::string& t, uint32_t* sector)
{
    unsigned m = 0, s = 0, f = 0;
    char extra = 0;
    if (sscanf(t.c_str(), "%u:%u:%u%c", &m, &s, &f, &extra) != 3 || s > 59 || f > 74 || m > 99)
        return false;
    *sector = (m * 60 + s) * 75 + f;
    return true;
}

// A quoted text forms one word without its quotes, so FILE "Audio CD.bin" BINARY gives three
// words. An unclosed quote gives an empty list, as a blank line does; ParseCue tells the two apart
// by looking for a quote in the line.
std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> w;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i >= line.size())
            break;
        if (line[i] == '"') {
            const size_t end = line.find('"', i + 1);
            if (end == std::string::npos)
                return {};
            w.push_back(line.substr(i + 1, end - i - 1));
            i = end + 1;
        } else {
            size_t end = i;
            while (end < line.size() && line[end] != ' ' && line[end] != '\t')
                ++end;
            w.push_back(line.substr(i, end - i));
            i = end;
        }
    }
    return w;
}

struct tIMAGE {
    std::vector<tCUEFILE> files;
    std::vector<tCUETRACK> tracks;
    bool open = false;
};

// Fills image line by line and checks each position against the size of the named file as it goes.
// On failure image may be partly filled, so callers pass a fresh local one and drop it. Success
// guarantees at least one file, at least one track and an index 1 in each track, on which FillToc
// relies.
int32_t ParseCue(const wchar_t* cuePath, tIMAGE& image, std::wstring& why)
{
    HANDLE f = CreateFileW(cuePath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        why = L"The CUE sheet cannot be opened.";
        return kOpenFailed;
    }
    LARGE_INTEGER size = {};
    GetFileSizeEx(f, &size);
    // The limit of 1 MB is tested before the text is allocated, so choosing a BIN file by mistake
    // does not load it into memory.
    if (size.QuadPart > 1 << 20) {
        CloseHandle(f);
        why = L"The file is too large to be a CUE sheet.";
        return kBadData;
    }
    std::string text(static_cast<size_t>(size.QuadPart), '\0');
    DWORD got = 0;
    const BOOL read = ReadFile(f, &text[0], static_cast<DWORD>(text.size()), &got, nullptr);
    CloseHandle(f);
    if (!read || got != text.size()) {
        why = L"The CUE sheet cannot be read.";
        return kBadData;
    }
    // Text in the ANSI code page or UTF-8 has no null bytes; binary data and UTF-16 text usually
    // do and are turned away here.
    if (text.find('\0') != std::string::npos) {
        why = L"The file is not a CUE sheet.";
        return kBadData;
    }
    const std::wstring folder = FolderOf(cuePath);
    size_t pos = 0;
    int lineNo = 0;
    // Takes lineNo by reference, so the message names the line being parsed at the time of the
    // call.
    auto bad = [&](const std::wstring& what) {
        why = L"Line " + std::to_wstring(lineNo) + L" of the CUE sheet: " + what;
        return kBadData;
    };
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        // Lines are split at the line feed; removing the carriage return here accepts both line
        // endings.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A UTF-8 byte order mark is three bytes long and would otherwise stick to the first
        // command, which would then not be recognised.
        if (lineNo == 1 && line.size() >= 3 && static_cast<unsigned char>(line[0]) == 0xEF)
            line.erase(0, 3);
        const std::vector<std::string> w = Words(line);
        if (w.empty()) {
            if (line.find('"') != std::string::npos)
                return bad(L"an unclosed quote.");
            continue;
        }
        std::string key = w[0];
        std::transform(key.begin(), key.end(), key.begin(), [](char c) { return static_cast<char>(toupper(c)); });
        if (key == "REM") {
            // The mark is compared with the whole line, so case and spacing must match exactly.
            // Other remarks have no effect.
            if (line == kOpenMark)
                image.open = true;
            continue;
        }
        // These commands are accepted so that common sheets load, but nothing of them is kept in
        // tIMAGE.
        if (key == "CATALOG" || key == "TITLE" || key == "PERFORMER" || key == "SONGWRITER" || key == "CDTEXTFILE" ||
            key == "ISRC" || key == "POSTGAP")
            continue;
        if (key == "FILE") {
            if (w.size() != 3)
                return bad(L"FILE needs a name and a type.");
            std::string type = w[2];
            std::transform(type.begin(), type.end(), type.begin(), [](char c) { return static_cast<char>(toupper(c)); });
            if (type != "BINARY")
                return bad(L"only BINARY files are read.");
            std::wstring name = Wide(w[1]);
            if (name.empty())
                return bad(L"FILE has no name.");
            tCUEFILE file;
            // A name with a drive colon or a leading backslash is used as it stands; any other is
            // taken relative to the sheet's folder, not the process's current one.
            file.path = (name.size() > 1 && (name[1] == L':' || name[0] == L'\\')) ? name : folder + name;
            // The file is opened just to prove that it exists and to get its size;
            // ReadImageSectors opens it again when sectors are needed.
            HANDLE b = CreateFileW(file.path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
            if (b == INVALID_HANDLE_VALUE) {
                why = L"The file " + name + L" that the CUE sheet names cannot be opened.";
                return kOpenFailed;
            }
            LARGE_INTEGER bytes = {};
            GetFileSizeEx(b, &bytes);
            CloseHandle(b);
            // The division drops an incomplete last sector: 5000 bytes count as 2 sectors. The cap
            // keeps the count within int32_t, the type in which track positions are stored.
            file.sectors = static_cast<uint32_t>(std::min<int64_t>(bytes.QuadPart / kSector, 0x7FFFFFFF));
            file.base = image.files.empty() ? 0 : image.files.back().base + image.files.back().sectors;
            image.files.push_back(file);
            continue;
        }
        if (key == "TRACK") {
            if (image.files.empty())
                return bad(L"TRACK before any FILE.");
            if (w.size() != 3)
                return bad(L"TRACK needs a number and a mode.");
            // atoi gives 0 for a word that is not a number, which the range test then refuses. The
            // first track may have any number from 1 to 99; each later one must follow directly.
            const int number = atoi(w[1].c_str());
            if (number < 1 || number > 99 || (!image.tracks.empty() && number != image.tracks.back().number + 1))
                return bad(L"track numbers must rise by one from 1 to 99.");
            tCUETRACK t;
            t.number = number;
            std::string mode = w[2];
            std::transform(mode.begin(), mode.end(), mode.begin(), [](char c) { return static_cast<char>(toupper(c)); });
            t.audio = mode == "AUDIO";
            if (!t.audio && mode.rfind("MODE", 0) != 0)
                return bad(L"an unknown track mode.");
            // A track belongs to the latest FILE line, and its times count from the start of that
            // file.
            t.file = static_cast<int>(image.files.size()) - 1;
            image.tracks.push_back(t);
            continue;
        }
        if (image.tracks.empty())
            return bad(L"\"" + Wide(w[0]) + L"\" outside a track.");
        tCUETRACK& t = image.tracks.back();
        if (key == "FLAGS") {
            for (size_t i = 1; i < w.size(); ++i) {
                if (w[i] == "DCP")
                    t.flags |= 2;
                else if (w[i] == "PRE")
                    t.flags |= 1;
                else if (w[i] == "4CH" || w[i] == "SCMS")
                    continue;
                else
                    return bad(L"an unknown flag.");
            }
            continue;
        }
        // Such silence would move the disc times away from the file positions, while this reader
        // maps every disc sector to a sector in a file.
        if (key == "PREGAP")
            return bad(L"PREGAP (silence not in the file) is not read.");
        if (key == "INDEX") {
            uint32_t local = 0;
            if (w.size() != 3 || !ParseMsf(w[2], &local))
                return bad(L"INDEX needs a number and a time mm:ss:ff.");
            const int number = atoi(w[1].c_str());
            // lastIndex starts at -1, so a track may begin with index 0 or 1. The file test
            // refuses a track whose indexes continue after another FILE line, so a track's indexes
            // all lie in one file.
            if (number < 0 || number > 99 || number <= t.lastIndex || t.file != static_cast<int>(image.files.size()) - 1)
                return bad(L"index numbers out of order.");
            const tCUEFILE& file = image.files[t.file];
            // Turns the time within the file into a disc sector: if the first file has 10,000
            // sectors, 00:02:00 in the second is 10,000 + 150 = 10,150.
            const uint32_t sector = file.base + local;
            // Every time on the disc rises.
            int32_t previous = -1;
            if (t.index1 >= 0)
                previous = t.index1;
            else if (t.index0 >= 0)
                previous = t.index0;
            else if (image.tracks.size() > 1) {
                const tCUETRACK& before = image.tracks[image.tracks.size() - 2];
                previous = before.index1;
            }
            // With no earlier time, previous stays -1, which allows the first track to begin at
            // sector 0. Equal times are refused as well.
            if (previous >= 0 && static_cast<int32_t>(sector) <= previous)
                return bad(L"track times out of order.");
            // The last sector of a file is sectors - 1, so an index exactly at the file's end is
            // refused too.
            if (local >= file.sectors) {
                why = L"The file " + NameOf(file.path) + L" is shorter than the CUE sheet says (" + Msf(local) +
                      L" of " + Msf(file.sectors) + L").";
                return kBadData;
            }
            // Positions of index 2 and above are checked but not stored; the table of contents
            // needs only the first two.
            if (number == 0)
                t.index0 = static_cast<int32_t>(sector);
            else if (number == 1)
                t.index1 = static_cast<int32_t>(sector);
            else if (t.index1 < 0)
                return bad(L"index 1 must come before the others.");
            t.lastIndex = number;
            continue;
        }
        return bad(L"\"" + Wide(w[0]) + L"\" is not a CUE sheet command.");
    }
    if (image.tracks.empty()) {
        why = L"The file is not a CUE sheet: it names no tracks.";
        return kBadData;
    }
    // Indexes can be missing for any track, so this waits until the whole sheet is read. FillToc
    // casts index1 to unsigned, where a remaining -1 would become a huge sector.
    for (const tCUETRACK& t : image.tracks)
        if (t.index1 < 0) {
            why = L"Track " + std::to_wstring(t.number) + L" of the CUE sheet has no index 1.";
            return kBadData;
        }
    return 0;
}

// Needs at least one file and one track, as a successful ParseCue ensures. The lead-out is the end
// of all files together.
void FillToc(const tIMAGE& image, tCDRTOC* toc)
{
    memset(toc, 0, sizeof *toc);
    const uint32_t total = image.files.back().base + image.files.back().sectors;
    toc->nFirst = image.tracks.front().number;
    toc->nLast = image.tracks.back().number;
    toc->dwLeadOut = total;
    const size_t n = std::min<size_t>(image.tracks.size(), 99);
    for (size_t i = 0; i < n; ++i) {
        const tCUETRACK& t = image.tracks[i];
        tCDRTOCTRACK& r = toc->tracks[i];
        r.nNumber = t.number;
        r.dwStart = static_cast<uint32_t>(t.index1);
        uint32_t end = total;
        // A track ends where the next one's index 0 begins, so a pregap counts in neither length.
        // With index 1 at 150 and the next track at index 0 = 1000 and index 1 = 1150, the length
        // is 850. The last track instead runs to the end of its own file.
        if (i + 1 < image.tracks.size()) {
            const tCUETRACK& next = image.tracks[i + 1];
            end = static_cast<uint32_t>(next.index0 >= 0 ? next.index0 : next.index1);
        } else {
            const tCUEFILE& file = image.files[t.file];
            end = file.base + file.sectors;
        }
        r.dwLength = end > r.dwStart ? end - r.dwStart : 0;
        // Bit 4 marks a data track; NkCd_ExtractTrack refuses a track that has it.
        r.dwControl = t.flags | (t.audio ? 0 : 4);
    }
}

// Guards the three variables below, which change together. An empty g_InsertedCue means that no
// image is inserted, and the other two count only while it is set.
CSrwLock g_ImageLock;
std::wstring g_InsertedCue;
tIMAGE g_Inserted;
tCDRTOC g_InsertedToc;

// Open files of an image while its sectors are read.
struct tREADHANDLES {
    std::vector<HANDLE> handles;
    ~tREADHANDLES()
    {
        for (HANDLE h : handles)
            if (h != INVALID_HANDLE_VALUE)
                CloseHandle(h);
    }
};

// Reads disc sectors of an image into buffer.
int32_t ReadImageSectors(const tIMAGE& image, uint32_t first, uint32_t count, uint8_t* buffer, tREADHANDLES* open = nullptr)
{
    tREADHANDLES own;
    if (!open)
        open = &own;
    if (open->handles.size() < image.files.size())
        open->handles.resize(image.files.size(), INVALID_HANDLE_VALUE);
    while (count) {
        size_t index = image.files.size();
        for (size_t i = 0; i < image.files.size(); ++i)
            if (first >= image.files[i].base && first < image.files[i].base + image.files[i].sectors)
                index = i;
        if (index == image.files.size())
            return kBadData;
        const tCUEFILE* file = &image.files[index];
        // A range may cross from one file to the next, so each pass stops at the file's end. With
        // files of 1000 and 500 sectors, reading 20 from 990 takes 10 from the first file, then 10
        // from the start of the second.
        const uint32_t n = std::min(count, file->base + file->sectors - first);
        // A reference, so that a handle opened here lands in the slot and is found again on the
        // next pass or call.
        HANDLE& h = open->handles[index];
        if (h == INVALID_HANDLE_VALUE)
            h = CreateFileW(file->path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return kOpenFailed;
        LARGE_INTEGER at;
        // Widened before multiplying, because byte offsets in large files exceed 32 bits.
        at.QuadPart = static_cast<int64_t>(first - file->base) * kSector;
        DWORD got = 0;
        if (!SetFilePointerEx(h, at, nullptr, FILE_BEGIN) || !ReadFile(h, buffer, n * kSector, &got, nullptr) ||
            got != n * kSector)
            return kBadData;
        buffer += static_cast<size_t>(n) * kSector;
        first += n;
        count -= n;
    }
    return 0;
}

} // namespace

// Takes the path that was set, else a sheet in the user's documents folder, else one in the
// temporary folder. The text is copied while the lock is held, so a later NkCd_SetImagePath cannot
// change the result.
std::wstring CdImage_DefaultPath()
{
    std::lock_guard<CSrwLock> lock(g_PathLock);
    if (g_ImagePath[0])
        return g_ImagePath;
    wchar_t docs[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, 0, docs)) || !docs[0])
        GetTempPathW(MAX_PATH, docs);
    std::wstring p = docs;
    // The temporary path comes with a closing backslash and the documents folder normally without
    // one, so it is added only where missing.
    if (!p.empty() && p.back() != L'\\')
        p += L'\\';
    return p + L"Audio CD.cue";
}

// toc may be null when just the answer is wanted, and it is left unchanged when no image is
// inserted.
bool CdImage_IsInserted(tCDRTOC* toc)
{
    std::lock_guard<CSrwLock> lock(g_ImageLock);
    if (g_InsertedCue.empty())
        return false;
    if (toc)
        *toc = g_InsertedToc;
    return true;
}

// buffer must hold count * 2352 bytes. The lock is held during the read, so the image cannot be
// replaced or removed halfway. Each call opens and closes the files it needs.
int32_t CdImage_ReadSectors(uint32_t first, uint32_t count, void* buffer)
{
    std::lock_guard<CSrwLock> lock(g_ImageLock);
    if (g_InsertedCue.empty())
        return static_cast<int32_t>(0x8004E0CB);
    return ReadImageSectors(g_Inserted, first, count, static_cast<uint8_t*>(buffer));
}

// Null or an empty text returns to the default path. Longer paths are cut to MAX_PATH - 1
// characters.
NKAPI void NKCALL NkCd_SetImagePath(const wchar_t* cuePath)
{
    std::lock_guard<CSrwLock> lock(g_PathLock);
    lstrcpynW(g_ImagePath, cuePath ? cuePath : L"", MAX_PATH);
}

// Takes no lock itself, since CdImage_DefaultPath does. The caller gets the path in effect,
// whether set or default.
NKAPI void NKCALL NkCd_GetImagePath(wchar_t* cuePath, int32_t chars)
{
    if (cuePath && chars > 0)
        lstrcpynW(cuePath, CdImage_DefaultPath().c_str(), chars);
}

// Checks a sheet and its files without inserting the image. On failure toc is left unchanged and
// the reason goes to error; a missing path gives no text.
NKAPI int32_t NKCALL NkCd_ReadCueSheet(const wchar_t* cuePath, tCDRTOC* toc, wchar_t* error, int32_t errorChars)
{
    if (!cuePath || !*cuePath)
        return kInvalidArg;
    tIMAGE image;
    std::wstring why;
    const int32_t r = ParseCue(cuePath, image, why);
    if (r < 0) {
        SetError(error, errorChars, why);
        return r;
    }
    if (toc)
        FillToc(image, toc);
    return 0;
}

NKAPI int32_t NKCALL NkCd_InsertImage(const wchar_t* cuePath)
{
    // A null or empty path removes the inserted image and succeeds even if there was none.
    if (!cuePath || !*cuePath) {
        std::lock_guard<CSrwLock> lock(g_ImageLock);
        g_InsertedCue.clear();
        g_Inserted = tIMAGE();
        return 0;
    }
    tIMAGE image;
    std::wstring why;
    // Parsing happens before the lock is taken, so file access does not hold up readers, and a
    // sheet that fails leaves the image inserted before in place.
    const int32_t r = ParseCue(cuePath, image, why);
    if (r < 0)
        return r;
    std::lock_guard<CSrwLock> lock(g_ImageLock);
    g_InsertedCue = cuePath;
    g_Inserted = image;
    FillToc(image, &g_InsertedToc);
    return 0;
}

// Plans the layout first, so a layout that does not fit creates no file. Then the BIN and the
// sheet are written under temporary names and renamed together at the end. A negative result from
// the source is passed back as it is.
NKAPI int32_t NKCALL NkCd_WriteDaoImage(const tNKDAOXBURN* burn, const wchar_t* cuePath, PFNNKCDPROGRESS progress,
                                        void* context, wchar_t* error, int32_t errorChars)
{
    if (!burn || !burn->pSource || !cuePath || !*cuePath)
        return kInvalidArg;
    std::vector<tLAYOUTTRACK> tracks;
    std::wstring why;
    if (!PlanLayout(burn, tracks, CdImage_Capacity(), why)) {
        SetError(error, errorChars, why);
        return static_cast<int32_t>(0x8004E108);
    }
    // Track names come with the layout's records through their second text when the caller kept one.
    const tNKCDLAYOUTENTRY* items = static_cast<const tNKCDLAYOUTENTRY*>(burn->pEntries->pItems);
    // k counts the items that became tracks in PlanLayout. The same items must be skipped here, or
    // titles would move to the wrong tracks.
    size_t k = 0;
    for (int32_t i = 0; i < burn->pEntries->nCount && k < tracks.size(); ++i) {
        const tNKCDLAYOUTENTRY& e = items[i];
        if (!(e.wFlags & 1) || (e.pCdData && (e.pCdData->dwFlags & NKCDENTRY_INDEX)))
            continue;
        if (e.pszSecond) {
            // Quoted is used for its replacing of quotes and line breaks; the outer quotes are cut
            // off again because CueFor adds its own.
            const std::string q = Quoted(e.pszSecond, 80);
            tracks[k].title = q.substr(1, q.size() - 2);
        }
        ++k;
    }
    const std::wstring cue = cuePath;
    const std::wstring bin = BinPathFor(cue);
    const std::wstring binTmp = bin + L".part", cueTmp = cue + L".part";
    HANDLE out = CreateFileW(binTmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        SetError(error, errorChars, L"The image file cannot be written: " + binTmp);
        return kWriteFailed;
    }
    // The sector count is the end of the last track, counted from disc sector 0. The source
    // therefore supplies the whole disc in one run, including the lead and the gaps between
    // tracks.
    int32_t r = PumpAudio(burn->pSource, out, tracks.back().end, progress, context);
    // A failed close is reported only if nothing failed before, so the first error is the one
    // returned.
    if (!CloseHandle(out) && r == 0)
        r = kWriteFailed;
    if (r == 0)
        r = WriteText(cueTmp, CueFor(tracks, bin, burn->szCatalog, burn->nFirstTrack > 1 ? burn->nFirstTrack : 1, false));
    if (r == 0)
        r = CommitFiles(binTmp, bin, cueTmp, cue);
    // Removes whatever is still under the temporary names. Cancelling and errors from the source
    // leave the error text untouched.
    if (r != 0) {
        DeleteFileW(binTmp.c_str());
        DeleteFileW(cueTmp.c_str());
        if (r == kWriteFailed)
            SetError(error, errorChars, L"The image could not be written (the disk may be full).");
    }
    return r;
}

// Adds one track to an open image, closes it, or both. With a source, the track is appended and
// the image stays open unless close is set. Without a source, only the sheet is rewritten, with or
// without the open mark according to close.
NKAPI int32_t NKCALL NkCd_AppendTaoTrack(INkCDAudioSource* source, const wchar_t* cuePath, int32_t close,
                                         PFNNKCDPROGRESS progress, void* context)
{
    if (!cuePath || !*cuePath)
        return kInvalidArg;
    const std::wstring cue = cuePath;
    const std::wstring bin = BinPathFor(cue);
    // The tracks burnt so far, from the image's own sheet.
    std::vector<tLAYOUTTRACK> tracks;
    // No sheet means a blank disc. An existing one must parse and carry the open mark before
    // anything is added.
    if (GetFileAttributesW(cue.c_str()) != INVALID_FILE_ATTRIBUTES) {
        tIMAGE image;
        std::wstring why;
        const int32_t r = ParseCue(cue.c_str(), image, why);
        if (r < 0)
            return r;
        if (!image.open)
            return kDiscClosed;
        tCDRTOC toc;
        FillToc(image, &toc);
        for (int i = 0; i < toc.nLast - toc.nFirst + 1; ++i) {
            tLAYOUTTRACK t;
            t.start = toc.tracks[i].dwStart;
            t.end = toc.tracks[i].dwStart + toc.tracks[i].dwLength;
            t.flags = toc.tracks[i].dwControl & 2 ? NKCDENTRY_COPYOK : 0;
            tracks.push_back(t);
        }
    }
    // The new track begins where the last one ends, or at sector 0 on a blank disc.
    uint32_t start = tracks.empty() ? 0 : tracks.back().end;
    // Each track written at once gets its two-second pregap of silence.
    const uint32_t pregap = 150;
    uint32_t sectors = 0;
    if (source) {
        const int64_t frames = source->lpVtbl->GetLength(source);
        // Rounds up to whole sectors: 1000 frames make 2 sectors, which the minimum then raises to
        // 300. PumpAudio fills the difference with silence.
        sectors = static_cast<uint32_t>((frames + kFramesPerSector - 1) / kFramesPerSector);
        if (sectors < 4 * 75)
            sectors = 4 * 75;   // the shortest track a disc takes
        if (start + pregap + sectors > CdImage_Capacity())
            return static_cast<int32_t>(0x8004E108);
    }
    const std::wstring binTmp = bin + L".part", cueTmp = cue + L".part";
    if (source) {
        // The new track is added to a copy, so the existing BIN and sheet still match if the burn
        // fails or is cancelled. This needs room for a second copy of the image.
        if (!tracks.empty() && !CopyFileW(bin.c_str(), binTmp.c_str(), FALSE))
            return kWriteFailed;
        // The first track starts an empty file; for later ones OPEN_EXISTING keeps the audio just
        // copied.
        HANDLE out = CreateFileW(binTmp.c_str(), GENERIC_WRITE, 0, nullptr, tracks.empty() ? CREATE_ALWAYS : OPEN_EXISTING,
                                 FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (out == INVALID_HANDLE_VALUE)
            return kWriteFailed;
        LARGE_INTEGER at;
        at.QuadPart = static_cast<int64_t>(start) * kSector;
        int32_t r = SetFilePointerEx(out, at, nullptr, FILE_BEGIN) ? 0 : kWriteFailed;
        std::vector<uint8_t> silence(static_cast<size_t>(pregap) * kSector, 0);
        if (r == 0 && !WriteAll(out, silence.data(), static_cast<DWORD>(silence.size())))
            r = kWriteFailed;
        if (r == 0)
            r = PumpAudio(source, out, sectors, progress, context);
        // Cuts the file at the current position, behind the last sector written, so that nothing
        // from the copied file remains after it. ParseCue takes the file size as the end of the
        // last track.
        if (!SetEndOfFile(out) && r == 0)
            r = kWriteFailed;
        CloseHandle(out);
        if (r != 0) {
            DeleteFileW(binTmp.c_str());
            return r;
        }
        tLAYOUTTRACK t;
        // With a last end of 10,000, the silence fills sectors 10,000 to 10,149 and the track
        // starts at 10,150. CueFor then writes the pregap as INDEX 00 from the previous end.
        t.start = start + pregap;
        t.end = t.start + sectors;
        tracks.push_back(t);
    } else if (tracks.empty()) {
        return 0;   // nothing burnt and nothing to close
    }
    int32_t r = WriteText(cueTmp, CueFor(tracks, bin, nullptr, 1, !close));
    // Without a source the BIN is unchanged and has no temporary copy, so only the sheet is moved
    // into place.
    if (r == 0 && source)
        r = CommitFiles(binTmp, bin, cueTmp, cue);
    else if (r == 0 && !MoveFileExW(cueTmp.c_str(), cue.c_str(), MOVEFILE_REPLACE_EXISTING))
        r = kWriteFailed;
    if (r != 0) {
        DeleteFileW(binTmp.c_str());
        DeleteFileW(cueTmp.c_str());
    }
    return r;
}

// Writes one track as a WAV file, under a temporary name until it is complete. With cuePath, the
// sheet's own table replaces any toc passed in; without it, the inserted image is read, using the
// caller's toc if given. trackIndex counts from 0 whatever the first track's number.
NKAPI int32_t NKCALL NkCd_ExtractTrack(const tCDRTOC* toc, const wchar_t* cuePath, int32_t trackIndex,
                                       const wchar_t* wavPath, PFNNKCDPROGRESS progress, void* context)
{
    if (!wavPath || !*wavPath || trackIndex < 0 || trackIndex > 98)
        return kInvalidArg;
    tIMAGE image;
    tCDRTOC own;
    if (cuePath && *cuePath) {
        std::wstring why;
        const int32_t r = ParseCue(cuePath, image, why);
        if (r < 0)
            return r;
        FillToc(image, &own);
        toc = &own;
    } else {
        std::lock_guard<CSrwLock> lock(g_ImageLock);
        if (g_InsertedCue.empty())
            return static_cast<int32_t>(0x8004E0CB);
        // Copies the image's file list, so that the sector reads below need not hold the lock for
        // the length of the extraction.
        image = g_Inserted;
        if (!toc)
            toc = &g_InsertedToc;
    }
    if (!toc || trackIndex > toc->nLast - toc->nFirst)
        return kInvalidArg;
    const tCDRTOCTRACK& t = toc->tracks[trackIndex];
    if (t.dwControl & 4)
        return kBadData;   // a data track has no audio
    const std::wstring target = wavPath;
    const std::wstring partial = target + L".part";
    HANDLE out = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (out == INVALID_HANDLE_VALUE)
        return kWriteFailed;
    // The 44-byte header goes out before the audio, so the sizes come from the track length. For
    // 300 sectors the data size is 705,600 bytes, and the RIFF size 36 + 705,600 = 705,636.
    const uint32_t dataBytes = t.dwLength * kSector;
    uint8_t header[44];
    auto put32 = [&](int at, uint32_t v) { memcpy(header + at, &v, 4); };
    auto put16 = [&](int at, uint16_t v) { memcpy(header + at, &v, 2); };
    memcpy(header, "RIFF", 4);
    put32(4, 36 + dataBytes);
    memcpy(header + 8, "WAVEfmt ", 8);
    put32(16, 16);
    // Format 1 is PCM, followed by 2 channels, 44,100 frames a second, 44,100 * 4 = 176,400 bytes
    // a second, 4 bytes a frame and 16 bits a sample.
    put16(20, 1);
    put16(22, 2);
    put32(24, 44100);
    put32(28, 176400);
    put16(32, 4);
    put16(34, 16);
    memcpy(header + 36, "data", 4);
    put32(40, dataBytes);
    int32_t r = WriteAll(out, header, sizeof header) ? 0 : kWriteFailed;
    std::vector<uint8_t> buf(static_cast<size_t>(kSectorsPerStep) * kSector);
    // Kept outside the loop so that each file of the image is opened once for the whole track
    // rather than once per step.
    tREADHANDLES handles;
    for (uint32_t done = 0; r == 0 && done < t.dwLength;) {
        const uint32_t n = std::min(kSectorsPerStep, t.dwLength - done);
        r = ReadImageSectors(image, t.dwStart + done, n, buf.data(), &handles);
        if (r == 0 && !WriteAll(out, buf.data(), n * kSector))
            r = kWriteFailed;
        done += n;
        if (r == 0 && progress && progress(context, done, t.dwLength))
            r = kCancelled;
    }
    // Must come before the move: the file was opened without sharing, so it cannot be renamed
    // while this handle is open.
    CloseHandle(out);
    if (r == 0 && !MoveFileExW(partial.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
        r = kWriteFailed;
    if (r != 0)
        DeleteFileW(partial.c_str());
    return r;
}

// text must hold 16 characters: 12 of the code, 3 hyphens and the null. "USABC2400017" becomes
// "US-ABC-24-00017". A null or empty code gives an empty text and success; any other length gives
// an empty text and an error.
NKAPI int32_t NKCALL cdr_FormatISRC(wchar_t* text, const wchar_t* stored)
{
    if (!text)
        return kInvalidArg;
    text[0] = 0;
    if (!stored || wcslen(stored) != 12)
        return stored && *stored ? kBadData : 0;
    swprintf(text, 16, L"%.2ls-%.3ls-%.2ls-%.5ls", stored, stored + 2, stored + 5, stored + 7);
    return 0;
}

// The reverse of cdr_FormatISRC: "us-abc-24-00017" is stored as "USABC2400017". stored must hold
// 13 characters and must not be the same buffer as text, because it is emptied before text is
// read. On an error it stays empty.
NKAPI int32_t NKCALL cdr_ParseISRC(wchar_t* stored, const wchar_t* text)
{
    if (!stored)
        return kInvalidArg;
    stored[0] = 0;
    if (!text)
        return 0;
    wchar_t out[13];
    int n = 0;
    for (const wchar_t* p = text; *p; ++p) {
        if (*p == L'-' || *p == L' ')
            continue;
        const wchar_t c = static_cast<wchar_t>(towupper(*p));
        const bool digit = c >= L'0' && c <= L'9';
        const bool letter = c >= L'A' && c <= L'Z';
        // Country and owner are letters or digits; year and designation digits only.
        if (n >= 12 || !(digit || (letter && n < 5)))
            return kBadData;
        out[n++] = c;
    }
    // A text of nothing but spaces and hyphens counts as no code, which is not an error.
    if (n == 0)
        return 0;
    if (n != 12)
        return kBadData;
    out[12] = 0;
    wcscpy(stored, out);
    return 0;
}

