// The recorder's Video CD and data CD burners. A Video CD image is a BIN of raw mode 2 sectors
// with its CUE sheet: track 1 the ISO 9660 file system (form 1, with the disc's INFO.VCD and
// ENTRIES.VCD), track 2 the MPEG packs one to a form 2 sector. A data CD is one mode 1 track of
// an ISO 9660 file system. Burns run on a thread of their own and are polled; a test write does
// all the work but keeps nothing, and an image takes its names only once complete.
#include "nkcd.h"

#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <stddef.h>

#include <algorithm>
#include <new>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "nk_cdimage.h"
#include "nksync.h"

namespace {

// Builds Video CD and data CD images on a background thread and lets callers poll the progress. A
// factory hands out a burner; parameters and files are set first, then Start launches Run through
// CImageBurn. Run plans the file system with Iso_Build and streams sectors in rising order through
// CImageFiles, whose destructor deletes the temporary files unless Finish has renamed them. The
// Video CD path frames each block with Mode2Sector, while the data path writes plain 2,048-byte
// blocks. The first error stops the writing and becomes the result in the status.
const int32_t kCancelled = static_cast<int32_t>(0x8004E00C);
const int32_t kFail = static_cast<int32_t>(0x80004005);
const int32_t kInvalidArg = static_cast<int32_t>(0x80070057);
const int32_t kTooLong = static_cast<int32_t>(0x8004E108);
// One pack fills the data area of one form 2 sector, so in the MPEG track the pack count is also
// the sector count.
const uint32_t kPackBytes = 2324;

// ---- sectors ----

struct tTABLES {
    // f doubles a value in the field GF(2^8) and b undoes i ^ f[i], which is a division by three.
    // For i = 0x80, j is 0x100 ^ 0x11D = 0x1D, so f[0x80] = 0x1D and b[0x9D] = 0x80. edc is the
    // usual byte-at-a-time table of a CRC with reflected bits.
    uint8_t f[256], b[256];
    uint32_t edc[256];
    tTABLES()
    {
        for (uint32_t i = 0; i < 256; ++i) {
            const uint32_t j = (i << 1) ^ (i & 0x80 ? 0x11D : 0);
            f[i] = static_cast<uint8_t>(j);
            b[i ^ j] = static_cast<uint8_t>(i);
            uint32_t e = i;
            for (int k = 0; k < 8; ++k)
                e = (e >> 1) ^ (e & 1 ? 0xD8018001u : 0);
            edc[i] = e;
        }
    }
};
// Built on first use. The language initialises a local static once, even when two burn threads
// arrive together.
const tTABLES& Tables()
{
    static const tTABLES t;
    return t;
}

// Starts at 0 and has no final inversion, so a block of zeros has the checksum 0.
uint32_t Edc(const uint8_t* p, size_t n)
{
    uint32_t e = 0;
    for (size_t i = 0; i < n; ++i)
        e = (e >> 8) ^ Tables().edc[(e ^ p[i]) & 0xFF];
    return e;
}

void PutLe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The Reed-Solomon product code of a form 1 sector: P then Q parity.
void Ecc(const uint8_t* src, uint32_t majors, uint32_t minors, uint32_t majorMult, uint32_t minorInc, uint8_t* dst)
{
    const uint32_t size = majors * minors;
    for (uint32_t major = 0; major < majors; ++major) {
        // Each codeword steps through the block by minorInc and wraps at its end. For Q, with
        // majorMult 86, the words start at 0, 1, 86, 87 and so on; major & 1 keeps even and odd
        // bytes in separate words.
        uint32_t index = (major >> 1) * majorMult + (major & 1);
        uint8_t a = 0, b = 0;
        for (uint32_t minor = 0; minor < minors; ++minor) {
            const uint8_t t = src[index];
            index += minorInc;
            if (index >= size)
                index -= size;
            a ^= t;
            b ^= t;
            a = Tables().f[a];
        }
        // Solves for the pair of check bytes, which are stored majors apart: 86 words give 172
        // bytes of P, 52 words give 104 bytes of Q.
        a = Tables().b[Tables().f[a] ^ b];
        dst[major] = a;
        dst[major + majors] = a ^ b;
    }
}

// Holds for 0 to 99: 59 becomes 0x59.
uint8_t Bcd(uint32_t v) { return static_cast<uint8_t>(((v / 10) << 4) | (v % 10)); }

// A raw mode 2 sector at lba: form 1 (2,048 bytes) or form 2 (2,324 bytes).
void Mode2Sector(uint8_t* s, uint32_t lba, bool form2, uint8_t submode, uint8_t coding, const uint8_t* data, size_t bytes)
{
    memset(s, 0, 2352);
    s[0] = 0;
    memset(s + 1, 0xFF, 10);
    // Addresses on the disc start two seconds, or 150 sectors, before lba 0: lba 0 is stamped
    // 00:02:00 and lba 450 is stamped 00:08:00.
    const uint32_t a = lba + 150;
    s[12] = Bcd(a / 4500);
    s[13] = Bcd(a / 75 % 60);
    s[14] = Bcd(a % 75);
    s[15] = 2;
    const uint8_t sub[4] = {static_cast<uint8_t>(form2 ? 1 : 0), static_cast<uint8_t>(form2 ? 1 : 0),
                            static_cast<uint8_t>(submode | (form2 ? 0x20 : 0)), coding};
    // The subheader is stored twice in a row, as the format requires. The form 2 bit 0x20 has been
    // added already, so callers leave it out of submode.
    memcpy(s + 16, sub, 4);
    memcpy(s + 20, sub, 4);
    // Data longer than the form's payload is cut; shorter data is followed by the zeros of the
    // memset.
    if (data && bytes)
        memcpy(s + 24, data, std::min<size_t>(bytes, form2 ? 2324 : 2048));
    if (form2) {
        // The checksum covers the subheader and the data and sits right behind them: 16 + 8 +
        // 2,324 = 2,348. Form 2 carries no parity, so the sector is complete here.
        PutLe32(s + 2348, Edc(s + 16, 8 + 2324));
        return;
    }
    // Must be in place before the parity, which covers these four bytes too.
    PutLe32(s + 2072, Edc(s + 16, 8 + 2048));
    // The header counts as zeros for the parity of a mode 2 sector.
    uint8_t header[4];
    memcpy(header, s + 12, 4);
    memset(s + 12, 0, 4);
    // P comes first because Q spans 52 * 43 = 2,236 bytes from offset 12, which includes the 172
    // bytes of P.
    Ecc(s + 12, 86, 24, 2, 86, s + 2076);
    Ecc(s + 12, 52, 43, 86, 88, s + 2076 + 172);
    memcpy(s + 12, header, 4);
}

// ---- ISO 9660 ----

struct tISOFILE {
    std::wstring source;       // empty for a file whose bytes are given
    std::vector<uint8_t> bytes;
    std::string dir, name;     // upper case; dir empty for the root
    // An lba of 0 means not placed yet; Iso_Build fills it in.
    uint32_t lba = 0, size = 0;
    bool form2 = false;        // its sectors are elsewhere (a Video CD's MPEG track)
};

void BothEndian32(uint8_t* p, uint32_t v)
{
    PutLe32(p, v);
    for (int i = 0; i < 4; ++i)
        p[4 + i] = static_cast<uint8_t>(v >> (8 * (3 - i)));
}

// Low byte first, then high byte first: 2048 becomes 00 08 08 00.
void BothEndian16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// Writes one directory record and returns its length, which the caller adds to reach the next one.
// Names of even length get a pad byte so that the record length stays even: "INFO.VCD;1" has 10
// characters and gives 33 + 10 + 1 = 44.
size_t Record(uint8_t* p, uint32_t lba, uint32_t size, bool dir, const std::string& name)
{
    const size_t n = name.size();
    const size_t len = 33 + n + ((n & 1) ? 0 : 1);
    memset(p, 0, len);
    p[0] = static_cast<uint8_t>(len);
    BothEndian32(p + 2, lba);
    BothEndian32(p + 10, size);
    SYSTEMTIME t;
    GetSystemTime(&t);
    p[18] = static_cast<uint8_t>(t.wYear - 1900);
    p[19] = static_cast<uint8_t>(t.wMonth);
    p[20] = static_cast<uint8_t>(t.wDay);
    p[21] = static_cast<uint8_t>(t.wHour);
    p[22] = static_cast<uint8_t>(t.wMinute);
    p[23] = static_cast<uint8_t>(t.wSecond);
    p[25] = dir ? 2 : 0;
    BothEndian16(p + 28, 1);
    p[32] = static_cast<uint8_t>(n);
    memcpy(p + 33, name.data(), n);
    return len;
}

// Cuts text longer than n and writes no terminator.
void PadText(uint8_t* p, size_t n, const std::string& text)
{
    memset(p, ' ', n);
    memcpy(p, text.data(), std::min(n, text.size()));
}

// The file system: its first sectors (descriptors, path tables, directories) as 2,048-byte
// blocks, files placed from firstFile on (each file keeps an lba already set, such as INFO.VCD's).
struct tISO {
    std::vector<uint8_t> head;   // sectors 0 .. up to the first file
    uint32_t sectors = 0;        // of the whole file system
};

// Places the files and fills head: descriptors in sectors 16 and 17, path tables in 18 and 19, the
// root directory in 20 and one sector for each folder after it. File contents are left to the
// caller, who finds their places in the lba fields. Folders lie directly under the root. The
// result is kTooLong when the folders would run past firstFile or when a directory outgrows its
// sector.
int32_t Iso_Build(std::vector<tISOFILE>& files, const std::string& label, bool videoCd, uint32_t firstFile,
                  uint32_t totalSectors, tISO* iso)
{
    std::vector<std::string> dirs;
    for (const tISOFILE& f : files)
        if (!f.dir.empty() && std::find(dirs.begin(), dirs.end(), f.dir) == dirs.end())
            dirs.push_back(f.dir);
    // A folder's index in this order fixes both its sector, 21 + index, and its place in the path
    // tables, so the list must not change afterwards.
    std::sort(dirs.begin(), dirs.end());
    const uint32_t rootLba = 20;
    // Files without a place follow each other from firstFile.
    uint32_t next = firstFile;
    for (tISOFILE& f : files) {
        if (f.form2 || f.lba)
            continue;
        f.lba = next;
        // Rounds up to whole sectors: 5,000 bytes take 3. An empty file takes none and shares its
        // lba with the file after it.
        next += (f.size + 2047) / 2048;
    }
    for (const tISOFILE& f : files)
        if (!f.form2)
            next = std::max(next, f.lba + (f.size + 2047) / 2048);
    // totalSectors lets a Video CD's volume size include track 2, whose form 2 file is left out of
    // the maximum above.
    iso->sectors = std::max(next, totalSectors);
    iso->head.assign(static_cast<size_t>(firstFile) * 2048, 0);
    uint8_t* h = iso->head.data();
    // A directory's records, one sector each (enough for a disc of a few files).
    auto directory = [&](uint32_t lba, uint32_t parentLba, const std::string* name) -> int32_t {
        uint8_t* d = h + static_cast<size_t>(lba) * 2048;
        size_t at = Record(d, lba, 2048, true, std::string(1, '\0'));
        at += Record(d + at, parentLba, 2048, true, std::string(1, '\1'));
        std::vector<std::pair<std::string, size_t>> entries;
        // Folders and files are sorted by name in one list. A folder's index is stored as SIZE_MAX
        // - i, far above any file index, so the loop below can tell the two apart.
        if (!name)
            for (size_t i = 0; i < dirs.size(); ++i)
                entries.push_back({dirs[i], SIZE_MAX - i});
        for (size_t i = 0; i < files.size(); ++i)
            if ((name ? files[i].dir == *name : files[i].dir.empty()))
                entries.push_back({files[i].name + ";1", i});
        std::sort(entries.begin(), entries.end());
        for (const auto& e : entries) {
            // Counts the pad byte whether or not it is needed, so the check comes before Record
            // writes and errs on the short side.
            if (at + 33 + e.first.size() + 1 > 2048)
                return kTooLong;
            if (e.second > files.size()) {
                const size_t di = SIZE_MAX - e.second;
                at += Record(d + at, rootLba + 1 + static_cast<uint32_t>(di), 2048, true, e.first);
            } else {
                const tISOFILE& f = files[e.second];
                // A form 2 file is listed as though each sector held 2,048 bytes, so that its
                // length covers the right number of sectors: 10 packs are 23,240 bytes but are
                // listed as 20,480.
                at += Record(d + at, f.lba, f.form2 ? (f.size / kPackBytes) * 2048 : f.size, false, e.first);
            }
        }
        return 0;
    };
    // Has to precede the calls of directory(), which write into head, and head ends at firstFile.
    if (rootLba + 1 + dirs.size() > firstFile)
        return kTooLong;
    int32_t r = directory(rootLba, rootLba, nullptr);
    for (size_t i = 0; r == 0 && i < dirs.size(); ++i)
        r = directory(rootLba + 1 + static_cast<uint32_t>(i), rootLba, &dirs[i]);
    if (r)
        return r;
    // Path tables: the root, then the folders under it in order (little-endian at 18, big at 19).
    std::vector<uint8_t> pathL, pathM;
    // Adds the same entry to both tables, which differ only in byte order. The root, MPEGAV and
    // VCD take 10 + 14 + 12 = 36 bytes. Parent 1 is the root's own number, and the root names
    // itself as its parent.
    auto pathEntry = [&](const std::string& id, uint32_t lba, uint16_t parent) {
        for (int big = 0; big < 2; ++big) {
            std::vector<uint8_t>& t = big ? pathM : pathL;
            t.push_back(static_cast<uint8_t>(id.size()));
            t.push_back(0);
            for (int i = 0; i < 4; ++i)
                t.push_back(static_cast<uint8_t>(lba >> (8 * (big ? 3 - i : i))));
            t.push_back(static_cast<uint8_t>(big ? parent >> 8 : parent));
            t.push_back(static_cast<uint8_t>(big ? parent : parent >> 8));
            t.insert(t.end(), id.begin(), id.end());
            if (id.size() & 1)
                t.push_back(0);
        }
    };
    pathEntry(std::string(1, '\0'), rootLba, 1);
    for (size_t i = 0; i < dirs.size(); ++i)
        pathEntry(dirs[i], rootLba + 1 + static_cast<uint32_t>(i), 1);
    memcpy(h + 18 * 2048, pathL.data(), pathL.size());
    memcpy(h + 19 * 2048, pathM.data(), pathM.size());
    uint8_t* v = h + 16 * 2048;
    v[0] = 1;
    memcpy(v + 1, "CD001", 5);
    v[6] = 1;
    PadText(v + 8, 32, videoCd ? "CD-RTOS CD-BRIDGE" : "WIN32");
    PadText(v + 40, 32, label);
    BothEndian32(v + 80, iso->sectors);
    BothEndian16(v + 120, 1);
    BothEndian16(v + 124, 1);
    BothEndian16(v + 128, 2048);
    BothEndian32(v + 132, static_cast<uint32_t>(pathL.size()));
    PutLe32(v + 140, 18);
    for (int i = 0; i < 4; ++i)
        v[148 + i] = static_cast<uint8_t>(19u >> (8 * (3 - i)));
    Record(v + 156, rootLba, 2048, true, std::string(1, '\0'));
    // Blanks the text fields from 190 up to the dates at 813; the field written at 574 then
    // replaces part of this.
    PadText(v + 190, 623, "");
    PadText(v + 318, 128, "");
    PadText(v + 446, 128, "");
    PadText(v + 574, 128, "TOVIN");
    SYSTEMTIME t;
    GetSystemTime(&t);
    char date[20];
    // Sixteen digits, ending in hundredths of a second. The zone byte behind each date stays 0,
    // which fits the UTC time of GetSystemTime.
    snprintf(date, sizeof(date), "%04u%02u%02u%02u%02u%02u00", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
    memcpy(v + 813, date, 16);
    memcpy(v + 830, date, 16);
    memset(v + 847, '0', 16);
    memset(v + 864, '0', 16);
    v[881] = 1;
    if (videoCd)
        memcpy(v + 1024, "CD-XA001", 8);
    uint8_t* end = h + 17 * 2048;
    end[0] = 255;
    memcpy(end + 1, "CD001", 5);
    end[6] = 1;
    return 0;
}

// Makes a name of capitals, digits, underscores and at most one dot: "my.file-1.txt" becomes
// "MY_FILE_1.TXT". Different names can end up equal, which AddFile checks for.
std::string IsoName(const std::wstring& name)
{
    std::string out;
    for (wchar_t c : name) {
        if (c >= L'a' && c <= L'z')
            c = static_cast<wchar_t>(c - 32);
        const bool ok = (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'.';
        out.push_back(ok ? static_cast<char>(c) : '_');
    }
    // One dot: the last.
    const size_t dot = out.rfind('.');
    for (size_t i = 0; i < out.size(); ++i)
        if (out[i] == '.' && i != dot)
            out[i] = '_';
    return out;
}

// ---- the burn thread ----

struct tSTATUS {
    // Status copies this record out as raw bytes, so the order and sizes of the fields are what
    // pollers depend on.
    int32_t phase, sub;
    uint32_t position, total;
    int64_t bufferLevel, bufferSize;
    int32_t reserved[2];
    int32_t result;
    int32_t pad;
};
static_assert(offsetof(tSTATUS, bufferLevel) == 16 && offsetof(tSTATUS, result) == 40, "the status record's layout");

// Runs a derived class's Run on a thread and keeps the status it reports. The lock covers the
// status alone: the speed, test flag, label and file lists are read by the thread without it, so
// they must be set before Begin and left alone afterwards.
class CImageBurn {
public:
    virtual ~CImageBurn()
    {
        m_abort = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // Allows one burn per object: the thread stays joinable after Run has returned, so a second
    // call gets kFail. The status is reset before the thread starts, with a total of 1 until Run
    // reports the real one.
    int32_t Begin()
    {
        if (m_thread.joinable())
            return kFail;
        Set(0, 0, 0, 1);
        m_thread = std::thread([this] {
            const int32_t r = Run();
            // Phase and result change under one lock, so a poller that sees phase 7 also sees the
            // final result.
            std::lock_guard<CSrwLock> lock(m_lock);
            m_status.phase = 7;
            m_status.result = r;
        });
        return 0;
    }
    // Only raises a flag and returns at once. Run looks at it between packs or blocks, and the
    // outcome shows up in the status.
    void Abort() { m_abort = true; }
    int32_t Status(void* out)
    {
        if (!out)
            return kInvalidArg;
        std::lock_guard<CSrwLock> lock(m_lock);
        memcpy(out, &m_status, sizeof(m_status));
        return 0;
    }

protected:
    virtual int32_t Run() = 0;
    void Set(int32_t phase, int32_t sub, uint32_t position, uint32_t total)
    {
        std::lock_guard<CSrwLock> lock(m_lock);
        m_status.phase = phase;
        m_status.sub = sub;
        m_status.position = position;
        m_status.total = total;
        m_status.bufferSize = 4 << 20;
        // The buffer figures are constants chosen by phase, not measurements: 3 of 4 MB in phase 2
        // and empty otherwise.
        m_status.bufferLevel = phase == 2 ? (3 << 20) : 0;
    }
    // The recorder keeps to the burn speed (kB/s, 0: as fast as the disk goes), as a drive would.
    void Position(uint32_t position)
    {
        {
            std::lock_guard<CSrwLock> lock(m_lock);
            m_status.position = position;
        }
        if (!m_speed)
            return;
        if (!m_started)
            m_started = GetTickCount64();
        ++m_written;
        // Bytes divided by kB/s give milliseconds: 300 calls at speed 706 are due 300 * 2352 / 706
        // = 999 ms after the first. Measuring from the start rather than from the previous call
        // keeps small delays from adding up.
        const uint64_t due = m_started + m_written * 2352ull / m_speed;
        const uint64_t now = GetTickCount64();
        if (due > now && !m_abort)
            Sleep(static_cast<DWORD>(due - now));
    }
    uint32_t m_speed = 0;

    // Atomic because the caller's thread sets it while the burn thread reads it.
    std::atomic<bool> m_abort{false};
    bool m_test = false;
    wchar_t m_label[34] = {};

private:
    std::thread m_thread;
    CSrwLock m_lock;
    tSTATUS m_status = {};
    uint64_t m_started = 0, m_written = 0;
};

// Writes the image's BIN and CUE under names of their own, renamed on success; a test write
// deletes them.
class CImageFiles {
public:
    // Derives all names from the default path: disc.cue gives disc.bin, disc.bin.part and
    // disc.cue.part. Nothing is created until Open.
    explicit CImageFiles(bool test) : m_test(test)
    {
        m_cue = CdImage_DefaultPath();
        const size_t dot = m_cue.rfind(L'.');
        m_bin = (dot == std::wstring::npos ? m_cue : m_cue.substr(0, dot)) + L".bin";
        m_tempBin = m_bin + L".part";
        m_tempCue = m_cue + L".part";
    }
    ~CImageFiles()
    {
        // Closed before the deletion, because the file was opened without sharing and cannot be
        // deleted through its name while the handle is open.
        if (m_file != INVALID_HANDLE_VALUE)
            CloseHandle(m_file);
        if (!m_done) {
            DeleteFileW(m_tempBin.c_str());
            DeleteFileW(m_tempCue.c_str());
        }
    }
    int32_t Open()
    {
        m_file = CreateFileW(m_tempBin.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        return m_file == INVALID_HANDLE_VALUE ? kFail : 0;
    }
    int32_t Write(const void* data, size_t bytes)
    {
        DWORD put = 0;
        // A short write, as on a full disk, counts as a failure too.
        return WriteFile(m_file, data, static_cast<DWORD>(bytes), &put, nullptr) && put == bytes ? 0 : kFail;
    }
    // Closes the BIN, writes the CUE and gives both their final names. A test write returns early
    // with m_done still false, so the destructor deletes its BIN. The BIN is renamed before the
    // CUE, so a new CUE does not appear ahead of the data it refers to.
    int32_t Finish(const std::string& cue)
    {
        CloseHandle(m_file);
        m_file = INVALID_HANDLE_VALUE;
        if (m_test)
            return 0;   // nothing kept
        HANDLE c = CreateFileW(m_tempCue.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (c == INVALID_HANDLE_VALUE)
            return kFail;
        DWORD put = 0;
        const BOOL ok = WriteFile(c, cue.data(), static_cast<DWORD>(cue.size()), &put, nullptr);
        CloseHandle(c);
        if (!ok || put != cue.size())
            return kFail;
        if (!MoveFileExW(m_tempBin.c_str(), m_bin.c_str(), MOVEFILE_REPLACE_EXISTING) ||
            !MoveFileExW(m_tempCue.c_str(), m_cue.c_str(), MOVEFILE_REPLACE_EXISTING))
            return kFail;
        m_done = true;
        return 0;
    }
    // The final name without its folder, in UTF-8: the CUE lies beside the BIN and must not
    // mention the temporary name.
    std::string BinName() const
    {
        const size_t slash = m_bin.find_last_of(L"\\/");
        const std::wstring n = slash == std::wstring::npos ? m_bin : m_bin.substr(slash + 1);
        char out[MAX_PATH * 3];
        WideCharToMultiByte(CP_UTF8, 0, n.c_str(), -1, out, sizeof(out), nullptr, nullptr);
        return out;
    }

private:
    bool m_test;
    bool m_done = false;
    std::wstring m_cue, m_bin, m_tempBin, m_tempCue;
    HANDLE m_file = INVALID_HANDLE_VALUE;
};

// An empty label becomes CDROM. Dots are replaced as well, so "Disc 1.2" gives "DISC_1_2", and the
// result is cut to the 32 characters of the volume field.
std::string VolumeLabel(const wchar_t* label)
{
    std::string s = IsoName(label && label[0] ? label : L"CDROM");
    for (char& c : s)
        if (c == '.')
            c = '_';
    return s.substr(0, 32);
}

uint32_t CheckCapacity(uint32_t sectors)
{
    return sectors > CdImage_Capacity() ? static_cast<uint32_t>(kTooLong) : 0;
}

// The burners' IUnknown: counted, answering no other interface.
template <class I>
class CBurner : public I, public CImageBurn {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG n = --m_refs;
        if (!n)
            delete this;
        return n;
    }

private:
    // Starts at 1: that reference belongs to the caller of the factory function, who gives it up
    // with Release.
    ULONG m_refs = 1;
};

// ---- Video CD ----

const uint32_t kTrack1Sectors = 300;
// Two seconds at 75 sectors a second. With the 300 sectors of track 1 before it, the MPEG data
// starts at lba 450.
const uint32_t kPregap = 150;

class CVcdBurner final : public CBurner<INkCDBurnVCDBasic> {
public:
    int32_t STDMETHODCALLTYPE SetParameters(const tNKVCDBURNPARAMS* p) override
    {
        if (!p)
            return kInvalidArg;
        m_test = (p->dwFlags & NKCD_BURN_TESTWRITE) != 0;
        m_speed = p->dwSpeed;
        lstrcpynW(m_label, p->szLabel, 33);
        return 0;
    }
    int32_t STDMETHODCALLTYPE SetFiles(tNKLIST* files) override
    {
        if (!files || files->nCount < 1)
            return kInvalidArg;
        // Takes the first item of the list and copies its text; further items are ignored.
        m_path = *static_cast<const wchar_t**>(files->pItems);
        return 0;
    }
    int32_t STDMETHODCALLTYPE Start() override { return m_path.empty() ? kInvalidArg : Begin(); }
    int32_t STDMETHODCALLTYPE GetStatus(void* status) override { return Status(status); }
    int32_t STDMETHODCALLTYPE AbortBurn() override
    {
        Abort();
        return 0;
    }

private:
    int32_t Run() override;
    std::wstring m_path;
};

// Lays the image out as the file system in sectors 0 to 149, INFO.VCD at 150, ENTRIES.VCD at 151,
// zeros up to 299, the pregap from 300 to 449 and the packs from 450 on.
int32_t CVcdBurner::Run()
{
    HANDLE in = CreateFileW(m_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE)
        return static_cast<int32_t>(0x8004E00A);
    LARGE_INTEGER size = {};
    GetFileSizeEx(in, &size);
    // Counts whole packs, so a trailing partial pack is dropped. A file of 4,648,000 bytes has
    // 2,000 packs and needs 300 + 150 + 2,000 = 2,450 sectors.
    const uint32_t packs = static_cast<uint32_t>(size.QuadPart / kPackBytes);
    const uint32_t total = kTrack1Sectors + kPregap + packs;
    // Refused before CImageFiles exists, so no temporary file is created for a burn that cannot
    // fit.
    if (packs == 0 || CheckCapacity(total)) {
        CloseHandle(in);
        return packs == 0 ? kInvalidArg : kTooLong;
    }
    // The MPEG's first pack tells NTSC from PAL (the sequence header's height).
    bool pal = false;
    {
        // Searches up to 40 packs for the sequence header; if none turns up, the disc is marked as
        // NTSC.
        std::vector<uint8_t> head(std::min<uint32_t>(packs, 40) * kPackBytes);
        DWORD got = 0;
        ReadFile(in, head.data(), static_cast<DWORD>(head.size()), &got, nullptr);
        for (size_t i = 0; i + 8 < got; ++i)
            if (head[i] == 0 && head[i + 1] == 0 && head[i + 2] == 1 && head[i + 3] == 0xB3) {
                // Width and height follow the start code as 12 bits each: 352x288 is stored as 16
                // 01 20, and 0x120 is 288.
                pal = (((head[i + 5] & 0x0F) << 8) | head[i + 6]) == 288;
                break;
            }
        // The pack loop reads from the current position, so the search has to be undone.
        SetFilePointer(in, 0, nullptr, FILE_BEGIN);
    }
    Set(0, 0, 0, total);
    CImageFiles out(m_test);
    int32_t r = out.Open();
    const uint32_t mpegLba = kTrack1Sectors + kPregap;
    const std::string label = VolumeLabel(m_label);
    // INFO.VCD and ENTRIES.VCD at their fixed sectors.
    std::vector<tISOFILE> files(3);
    files[0].dir = "VCD";
    files[0].name = "INFO.VCD";
    files[0].lba = 150;
    files[0].bytes.assign(2048, 0);
    uint8_t* info = files[0].bytes.data();
    memcpy(info, "VIDEO_CD", 8);
    info[8] = 2;
    PadText(info + 10, 16, label);
    info[26] = 0, info[27] = 1;   // one volume
    info[28] = 0, info[29] = 1;   // its first
    info[30] = pal ? 1 : 0;       // the MPEG track's system
    info[51] = 8;
    files[1].dir = "VCD";
    files[1].name = "ENTRIES.VCD";
    files[1].lba = 151;
    files[1].bytes.assign(2048, 0);
    uint8_t* entries = files[1].bytes.data();
    memcpy(entries, "ENTRYVCD", 8);
    entries[8] = 2;
    entries[11] = 1;              // one entry: the start of track 2
    entries[12] = Bcd(2);
    // The entry point is an address on the disc, so the 150 sectors of lead are added: 450 + 150 =
    // 600, or 00:08:00.
    const uint32_t a = mpegLba + 150;
    entries[13] = Bcd(a / 4500);
    entries[14] = Bcd(a / 75 % 60);
    entries[15] = Bcd(a % 75);
    // Must come before the MPEG entry's size is set, since that entry has no bytes and would be
    // reset to 0.
    for (tISOFILE& f : files)
        f.size = static_cast<uint32_t>(f.bytes.size());
    files[2].dir = "MPEGAV";
    files[2].name = "AVSEQ01.DAT";
    files[2].lba = mpegLba;
    files[2].size = packs * kPackBytes;
    files[2].form2 = true;
    tISO iso;
    // 150 as firstFile makes head cover exactly the sectors before INFO.VCD.
    if (r == 0)
        r = Iso_Build(files, label, true, 150, total, &iso);
    Set(1, 0, 0, total);
    std::vector<uint8_t> sector(2352);
    std::vector<uint8_t> block(2048);
    uint32_t lba = 0;
    for (; r == 0 && lba < kTrack1Sectors; ++lba) {
        memset(block.data(), 0, 2048);
        uint8_t submode = 0x08;   // data
        if (lba < 150) {
            memcpy(block.data(), iso.head.data() + static_cast<size_t>(lba) * 2048, 2048);
            // The last sector of the volume descriptors carries the end-of-file bit besides the
            // end-of-record bit that both have.
            if (lba == 16 || lba == 17)
                submode = lba == 17 ? 0x89 : 0x09;
        } else {
            for (const tISOFILE& f : files)
                if (!f.form2 && lba == f.lba)
                    memcpy(block.data(), f.bytes.data(), 2048);
        }
        Mode2Sector(sector.data(), lba, false, submode, 0, block.data(), 2048);
        r = out.Write(sector.data(), 2352);
        Position(lba);
    }
    Set(2, 0, lba, total);
    // The pregap is written as empty form 2 sectors and lba runs on, so the addresses in the
    // headers stay continuous.
    for (; r == 0 && lba < mpegLba; ++lba) {
        Mode2Sector(sector.data(), lba, true, 0, 0, nullptr, 0);
        r = out.Write(sector.data(), 2352);
    }
    std::vector<uint8_t> pack(kPackBytes);
    for (uint32_t i = 0; r == 0 && i < packs; ++i, ++lba) {
        if (m_abort) {
            r = kCancelled;
            break;
        }
        DWORD got = 0;
        if (!ReadFile(in, pack.data(), kPackBytes, &got, nullptr) || got != kPackBytes) {
            r = kFail;
            break;
        }
        // The sector's kind from the pack's first packet.
        const uint8_t id = pack[15];
        const bool video = id == 0xE0, audio = id == 0xC0;
        uint8_t submode = static_cast<uint8_t>(0x40 | (video ? 0x02 : 0) | (audio ? 0x04 : 0));
        // With the form 2 bit from Mode2Sector, a video sector ends up as 0x62 and a final video
        // sector as 0xE3.
        if (i + 1 == packs)
            submode |= 0x81;   // the end of the file and of its record
        Mode2Sector(sector.data(), lba, true, submode, video ? 0x0F : (audio ? 0x7F : 0), pack.data(), kPackBytes);
        r = out.Write(sector.data(), 2352);
        Position(lba);
    }
    CloseHandle(in);
    // Catches an abort that came after the last pack was checked, so that the image is not given
    // its final name.
    if (r == 0 && m_abort)
        r = kCancelled;
    if (r == 0) {
        Set(3, 0, total, total);
        Set(4, 0, total, total);
        const std::string bin = out.BinName();
        char cue[512];
        // Index times are positions in the BIN, without the 150 sectors of lead: sector 300 is
        // 00:04:00 and sector 450 is 00:06:00.
        snprintf(cue, sizeof(cue),
                 "FILE \"%s\" BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n"
                 "  TRACK 02 MODE2/2352\r\n    INDEX 00 %02u:%02u:%02u\r\n    INDEX 01 %02u:%02u:%02u\r\n",
                 bin.c_str(), kTrack1Sectors / 4500, kTrack1Sectors / 75 % 60, kTrack1Sectors % 75, mpegLba / 4500,
                 mpegLba / 75 % 60, mpegLba % 75);
        r = out.Finish(cue);
    }
    return r;
}

// ---- data CD ----

class CDataBurner final : public CBurner<INkCDBurnDataBasic> {
public:
    int32_t STDMETHODCALLTYPE Initialize(const tNKDATABURNPARAMS* p) override
    {
        if (!p)
            return kInvalidArg;
        m_test = (p->dwFlags & NKCD_BURN_TESTWRITE) != 0;
        m_speed = p->dwSpeed;
        lstrcpynW(m_label, p->szLabel, 34);
        return 0;
    }
    int32_t STDMETHODCALLTYPE AddFile(const wchar_t* source, const wchar_t* discPath) override
    {
        if (!source || !discPath)
            return kInvalidArg;
        std::wstring d = discPath;
        // Leading separators are accepted, so "\README.TXT" and "README.TXT" mean the same file in
        // the root.
        while (!d.empty() && (d[0] == L'\\' || d[0] == L'/'))
            d.erase(0, 1);
        if (d.empty() || d.find_first_of(L"\\/") != std::wstring::npos)
            return kInvalidArg;   // files go in the root
        const DWORD kind = GetFileAttributesW(source);
        if (kind != INVALID_FILE_ATTRIBUTES && (kind & FILE_ATTRIBUTE_DIRECTORY))
            return kInvalidArg;   // folders are not burned
        WIN32_FILE_ATTRIBUTE_DATA a;
        if (!GetFileAttributesExW(source, GetFileExInfoStandard, &a))
            return static_cast<int32_t>(0x8004E00A);
        tISOFILE f;
        f.source = source;
        f.name = IsoName(d);
        // The size is fixed here and the layout is built from it. Run reads exactly this many
        // bytes: a file that has shrunk by then fails the burn, and one that has grown is cut.
        f.size = a.nFileSizeLow;
        // Compares the converted names, so "a-b.txt" is refused once "a_b.txt" is there: both
        // become "A_B.TXT".
        for (const tISOFILE& g : m_files)
            if (g.name == f.name)
                return kInvalidArg;
        m_files.push_back(std::move(f));
        return 0;
    }
    int32_t STDMETHODCALLTYPE Start() override { return m_files.empty() ? kInvalidArg : Begin(); }
    int32_t STDMETHODCALLTYPE AbortBurn() override
    {
        Abort();
        return 0;
    }
    int32_t STDMETHODCALLTYPE Poll(void* status) override { return Status(status); }

private:
    int32_t Run() override;
    std::vector<tISOFILE> m_files;
};

int32_t CDataBurner::Run()
{
    tISO iso;
    // Also fills in the lba of each entry of m_files, which the copy and the sort below rely on.
    // Files start at sector 24, behind the root directory at 20.
    int32_t r = Iso_Build(m_files, VolumeLabel(m_label), false, 24, 0, &iso);
    if (r)
        return r;
    if (CheckCapacity(iso.sectors))
        return kTooLong;
    Set(0, 0, 0, iso.sectors);
    CImageFiles out(m_test);
    r = out.Open();
    Set(1, 0, 0, iso.sectors);
    if (r == 0)
        r = out.Write(iso.head.data(), iso.head.size());
    Set(2, 0, 24, iso.sectors);
    uint32_t lba = 24;
    std::vector<uint8_t> buffer(64 * 2048);
    std::vector<tISOFILE> order = m_files;
    // The image is written front to back without seeking, so the files must come in the order of
    // their sectors.
    std::sort(order.begin(), order.end(), [](const tISOFILE& a, const tISOFILE& b) { return a.lba < b.lba; });
    for (const tISOFILE& f : order) {
        if (r)
            break;
        HANDLE in = CreateFileW(f.source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (in == INVALID_HANDLE_VALUE) {
            r = static_cast<int32_t>(0x8004E00A);
            break;
        }
        uint32_t left = f.size;
        while (r == 0 && left) {
            if (m_abort) {
                r = kCancelled;
                break;
            }
            const uint32_t n = std::min<uint32_t>(left, static_cast<uint32_t>(buffer.size()));
            DWORD got = 0;
            if (!ReadFile(in, buffer.data(), n, &got, nullptr) || got != n) {
                r = kFail;
                break;
            }
            // The buffer is a multiple of 2,048 bytes, so only a file's last block needs padding,
            // and the padding fits: 5,000 bytes grow to 6,144 with 1,144 zeros.
            const uint32_t padded = (n + 2047) / 2048 * 2048;
            memset(buffer.data() + n, 0, padded - n);
            r = out.Write(buffer.data(), padded);
            left -= n;
            lba += padded / 2048;
            Position(lba);
        }
        CloseHandle(in);
    }
    if (r == 0) {
        Set(3, 0, iso.sectors, iso.sectors);
        Set(4, 0, iso.sectors, iso.sectors);
        // MODE1/2048 tells readers that the BIN holds only user data, without headers, checksums
        // or parity.
        r = out.Finish("FILE \"" + out.BinName() + "\" BINARY\r\n  TRACK 01 MODE1/2048\r\n    INDEX 01 00:00:00\r\n");
    }
    return r;
}

} // namespace

// Hands out a burner with a reference count of 1. If the allocation fails, *out is null and the
// result is the out-of-memory code.
NKAPI int32_t NKCALL NkCDGetINkCDBurnVCDBasic(INkCDBurnVCDBasic** out)
{
    if (!out)
        return kInvalidArg;
    *out = new (std::nothrow) CVcdBurner();
    return *out ? 0 : static_cast<int32_t>(0x8007000E);
}

NKAPI int32_t NKCALL NkCDGetINkCDBurnDataBasic(INkCDBurnDataBasic** out)
{
    if (!out)
        return kInvalidArg;
    *out = new (std::nothrow) CDataBurner();
    return *out ? 0 : static_cast<int32_t>(0x8007000E);
}
