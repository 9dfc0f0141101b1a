// Zip archives read by the kernel, built here byte by byte so that every field can lie: stored
// members come out equal and CRC-checked, names that would leave the destination folder are
// refused, and so are the archives and members this reader does not take, each with its own code.
// (Deflated archives made by the system's zip tool are opened in the open tests.)
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "nkzip.h"
#include "result.h"

namespace {

// The CRC-32 that zip uses, taken bit by bit from the low end. The register starts at all ones and
// is inverted at the end, so empty data gives 0, which is what the folder entry and the empty file
// in the tests carry.
uint32_t Crc(const std::string& s)
{
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : s) {
        c ^= b;
        // The term 0 - (c & 1) is all ones when the low bit is set and zero when it is not, so the
        // polynomial is xored in without a branch.
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// Low byte first, as zip stores its numbers: 0x1234 goes out as 34 12. The casts drop whatever
// lies above the sixteenth bit.
void Put16(std::vector<uint8_t>& b, uint32_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

// Low half first, so that all four bytes run from low to high: 0x04034B50 goes out as 50 4B 03 04.
void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// The tests fill this by position, so the order of the fields matters: {"x.txt", "abc", 0, 12}
// sets the method to 12 and leaves the rest at their defaults. The data is written as it stands,
// whatever the flags and the method claim.
struct tMEMBER {
    std::string name;
    std::string data;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t crcFlip = 0;          // xored into the stored CRC
    // Wider than the 32-bit field it ends up in, so that 0xFFFFFFFF can be asked for and still
    // differ from the -1 default.
    int64_t size = -1;             // the size the directory gives; -1: the data's own
};

struct tARCHIVE {
    std::vector<tMEMBER> members;
    uint16_t disk = 0;
    bool zip64Locator = false;
    uint32_t directoryShift = 0;   // added to the directory's offset
};

// Local headers and data go into b while the directory grows in dir; the directory and the end
// record are then appended. One member "x.txt" holding "abc" takes 30 + 5 + 3 = 38 bytes, its
// directory entry 46 + 5 = 51 and the end record 22, which makes 111 bytes.
std::vector<uint8_t> Build(const tARCHIVE& a)
{
    std::vector<uint8_t> b, dir;
    for (const tMEMBER& m : a.members) {
        // Taken before anything of this member is written, because the directory entry has to
        // point at the first byte of the local header.
        const uint32_t offset = static_cast<uint32_t>(b.size());
        const uint32_t crc = Crc(m.data) ^ m.crcFlip;
        const uint32_t size = m.size < 0 ? static_cast<uint32_t>(m.data.size()) : static_cast<uint32_t>(m.size);
        Put32(b, 0x04034B50u);
        Put16(b, 20);
        Put16(b, m.flags);
        Put16(b, m.method);
        Put16(b, 0);
        Put16(b, 0x21);
        Put32(b, crc);
        // The packed size stays the true length even when m.size makes the next field lie, so the
        // member's bytes can still be located.
        Put32(b, static_cast<uint32_t>(m.data.size()));
        Put32(b, size);
        Put16(b, static_cast<uint32_t>(m.name.size()));
        Put16(b, 0);
        b.insert(b.end(), m.name.begin(), m.name.end());
        b.insert(b.end(), m.data.begin(), m.data.end());
        Put32(dir, 0x02014B50u);
        Put16(dir, 20);
        Put16(dir, 20);
        Put16(dir, m.flags);
        Put16(dir, m.method);
        Put16(dir, 0);
        Put16(dir, 0x21);
        Put32(dir, crc);
        Put32(dir, static_cast<uint32_t>(m.data.size()));
        Put32(dir, size);
        Put16(dir, static_cast<uint32_t>(m.name.size()));
        Put16(dir, 0);
        Put16(dir, 0);
        Put16(dir, 0);
        Put16(dir, 0);
        Put32(dir, 0);
        Put32(dir, offset);
        dir.insert(dir.end(), m.name.begin(), m.name.end());
    }
    const uint32_t dirAt = static_cast<uint32_t>(b.size());
    b.insert(b.end(), dir.begin(), dir.end());
    // A zip64 locator has its place directly before the end record. All that follows its signature
    // is zero, so the signature is what gives the archive away.
    if (a.zip64Locator) {
        Put32(b, 0x07064B50u);
        for (int i = 0; i < 16; ++i)
            b.push_back(0);
    }
    Put32(b, 0x06054B50u);
    Put16(b, a.disk);
    Put16(b, a.disk);
    Put16(b, static_cast<uint32_t>(a.members.size()));
    Put16(b, static_cast<uint32_t>(a.members.size()));
    Put32(b, static_cast<uint32_t>(dir.size()));
    // A shift of 1000 on the 111-byte archive above gives 38 + 1000 = 1038, well past the end of
    // the file.
    Put32(b, dirAt + a.directoryShift);
    Put16(b, 0);
    return b;
}

std::string Read(const std::wstring& path)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // A file that is absent must differ from an empty one, which reads as "". The sharing mode
    // also makes this fail while another handle is open for writing.
    if (h == INVALID_HANDLE_VALUE)
        return "<none>";
    std::string s(GetFileSize(h, nullptr), '\0');
    DWORD got = 0;
    if (!s.empty())
        ReadFile(h, &s[0], static_cast<DWORD>(s.size()), &got, nullptr);
    CloseHandle(h);
    return s;
}

// Replaces what the file held; a size of 0 leaves it empty. The handle shares nothing, so it has
// to be closed before the reader under test can open the same path.
void Write(const std::wstring& path, const void* bytes, size_t size)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD put = 0;
    WriteFile(h, bytes, static_cast<DWORD>(size), &put, nullptr);
    CloseHandle(h);
}

class NkZip : public ::testing::Test {
protected:
    void SetUp() override
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // The fixture is built anew for each test, so the counter is static to outlive it. With
        // the process id it keeps the folders of tests, and of runs side by side, apart.
        static int s_Count = 0;
        root_ = std::wstring(temp) + L"nkzip" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(++s_Count) + L"\\";
        CreateDirectoryW(root_.c_str(), nullptr);
        out_ = root_ + L"out\\";
        CreateDirectoryW(out_.c_str(), nullptr);
    }
    void TearDown() override
    {
        // The folder and everything a test made in it.
        std::wstring from = root_.substr(0, root_.size() - 1);
        // The shell takes a list of names that ends with an empty one, so two terminators are
        // needed: this one and the one c_str() adds.
        from.push_back(L'\0');
        SHFILEOPSTRUCTW op = {};
        op.wFunc = FO_DELETE;
        op.pFrom = from.c_str();
        // No dialogs, since one would hold up an unattended run.
        op.fFlags = FOF_NO_UI;
        SHFileOperationW(&op);
    }
    // The archive written to a file, opened.
    tNKZIP* Open(const tARCHIVE& a, int32_t* result = nullptr)
    {
        // Written to the same a.zip on each call, so a test closes one archive before it opens the
        // next. The caller owns the handle that comes back.
        const std::vector<uint8_t> bytes = Build(a);
        const std::wstring path = root_ + L"a.zip";
        Write(path, bytes.data(), bytes.size());
        tNKZIP* z = nullptr;
        const int32_t hr = NkZip_Open(path.c_str(), NKZIP_OPEN_READ, &z);
        if (result)
            *result = hr;
        return z;
    }
    // Every file under the root, relative names in order.
    std::vector<std::wstring> Files()
    {
        std::vector<std::wstring> names = FilesUnder(L"");
        // The order FindFirstFileW gives depends on the file system; sorting lets the tests
        // compare whole lists.
        std::sort(names.begin(), names.end());
        return names;
    }
    // The folder is empty or ends with a backslash, as the names are simply joined. Folders
    // themselves are not reported, only the files found in them.
    std::vector<std::wstring> FilesUnder(const std::wstring& folder)
    {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW f;
        HANDLE h = FindFirstFileW((root_ + folder + L"*").c_str(), &f);
        if (h == INVALID_HANDLE_VALUE)
            return names;
        do {
            const std::wstring n = f.cFileName;
            // Without this the recursion would go into the same folder again without end. In a do
            // loop, continue still runs FindNextFileW.
            if (n == L"." || n == L"..")
                continue;
            if (f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                for (const std::wstring& inner : FilesUnder(folder + n + L"\\"))
                    names.push_back(inner);
            } else {
                names.push_back(folder + n);
            }
        } while (FindNextFileW(h, &f));
        FindClose(h);
        return names;
    }
    std::wstring root_, out_;
};

TEST_F(NkZip, StoredMembersComeOutEqualInTheirFoldersWhichAreNotListed)
{
    tARCHIVE a;
    // The length is given for the binary data because it starts with a zero byte, at which a plain
    // literal would end.
    a.members = {{"read me.txt", "hello archive"}, {"sub/", ""}, {"sub/deeper/data.bin", std::string("\0\1\2\3\xFF", 5)},
                 {"empty.txt", ""}};
    tNKZIP* z = Open(a);
    ASSERT_NE(nullptr, z);
    // The count takes in the "sub/" entry, while the walk below gives the three files.
    EXPECT_EQ(4, NkZip_GetCount(z));
    tNKZIPENUM* walk = nullptr;
    ASSERT_EQ(0, NkZipEnum_Create(z, &walk));
    std::vector<std::wstring> names;
    wchar_t name[MAX_PATH];
    int32_t hr;
    while ((hr = NkZipEnum_NextSafe(walk, name, MAX_PATH)) == 0)
        names.push_back(name);
    EXPECT_EQ(1, hr) << "the end of the walk";
    NkZipEnum_Destroy(walk);
    EXPECT_EQ((std::vector<std::wstring>{L"read me.txt", L"sub\\deeper\\data.bin", L"empty.txt"}), names);
    // The test makes only the out folder, so extracting data.bin has to create sub and deeper by
    // itself.
    for (const std::wstring& n : names)
        ASSERT_EQ(0, NkZip_ExtractFile(z, n.c_str(), (out_ + n).c_str(), 0, nullptr)) << testing::PrintToString(n);
    EXPECT_EQ("hello archive", Read(out_ + L"read me.txt"));
    EXPECT_EQ(std::string("\0\1\2\3\xFF", 5), Read(out_ + L"sub\\deeper\\data.bin"));
    EXPECT_EQ("", Read(out_ + L"empty.txt"));
    // Names are found with either separator and in any case, as the file system finds them.
    EXPECT_EQ(0, NkZip_CheckMember(z, L"SUB/deeper/DATA.bin"));
    EXPECT_EQ(NK_E_NOTFOUND, NkZip_CheckMember(z, L"missing.txt"));
    EXPECT_EQ(NK_E_NOTFOUND, NkZip_ExtractFile(z, L"missing.txt", (out_ + L"m").c_str(), 0, nullptr));
    NkZip_Close(z);
    EXPECT_EQ(4u, Files().size()) << "the three members and the archive, no temporary file left";
}

TEST_F(NkZip, NamesThatWouldLeaveTheFolderAreRefusedAndWriteNothing)
{
    struct tCASE {
        const char* name;
        bool safe;
    };
    // The refused names climb out, start at a root or drive, name a stream or a device, or hold an
    // empty part or a control character. The accepted ones look much like them: dots inside a name
    // or a device name as a mere prefix are fine.
    const tCASE cases[] = {
        {"../up.txt", false},          {"a/../../up.txt", false},   {"a\\..\\..\\up.txt", false},
        {"/abs.txt", false},           {"\\abs.txt", false},        {"C:/up.txt", false},
        {"C:up.txt", false},           {"//server/share/x.txt", false}, {"a/.. /up.txt", false},
        {"a/.../up.txt", false},       {"notes.txt:hidden", false}, {"CON", false},
        {"sub/aux.txt", false},        {"a//b.txt", false},         {"bad\x01name.txt", false},
        {"ok/fine.txt", true},         {"..fine.txt", true},        {"con sole.txt", true},
        {"a.b/c..d.txt", true},
    };
    tARCHIVE a;
    for (const tCASE& c : cases)
        a.members.push_back({c.name, "payload"});
    tNKZIP* z = Open(a);
    ASSERT_NE(nullptr, z);
    tNKZIPENUM* walk = nullptr;
    ASSERT_EQ(0, NkZipEnum_Create(z, &walk));
    // The walk has to follow the order of the archive, since the nth answer is held against the
    // nth case.
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.name);
        wchar_t name[MAX_PATH] = L"";
        const int32_t hr = NkZipEnum_NextSafe(walk, name, MAX_PATH);
        EXPECT_EQ(c.safe ? 0 : NKZIP_E_UNSAFENAME, hr) << "the walk gives the refusal with the name";
        EXPECT_NE(L'\0', name[0]);
        EXPECT_EQ(hr, NkZip_CheckMember(z, name));
        // Extracting it anyway writes nothing, wherever the caller points it.
        const int32_t extracted = NkZip_ExtractFile(z, name, (out_ + name).c_str(), 0, nullptr);
        EXPECT_EQ(hr, extracted);
    }
    wchar_t rest[8];
    EXPECT_EQ(1, NkZipEnum_NextSafe(walk, rest, 8));
    NkZipEnum_Destroy(walk);
    NkZip_Close(z);
    EXPECT_EQ((std::vector<std::wstring>{L"a.zip", L"out\\..fine.txt", L"out\\a.b\\c..d.txt", L"out\\con sole.txt",
                                         L"out\\ok\\fine.txt"}),
              Files());
}

TEST_F(NkZip, ArchivesAndMembersThisReaderDoesNotTakeAreRefusedWithTheirCode)
{
    struct tCASE {
        const char* label;
        tARCHIVE archive;
        int32_t openResult;
        // Looked at when the archive opens; for the others the loop moves on before reading it.
        int32_t memberResult;   // of the one member
    };
    auto one = [](tMEMBER m) {
        tARCHIVE a;
        a.members.push_back(std::move(m));
        return a;
    };
    tARCHIVE locator = one({"x.txt", "abc"});
    locator.zip64Locator = true;
    tARCHIVE spanned = one({"x.txt", "abc"});
    spanned.disk = 1;
    tARCHIVE shifted = one({"x.txt", "abc"});
    shifted.directoryShift = 1000;
    const tCASE cases[] = {
        {"a plain member", one({"x.txt", "abc"}), 0, 0},
        {"an encrypted member", one({"x.txt", "abc", 0x0001}), 0, NKZIP_E_ENCRYPTED},
        {"strong encryption", one({"x.txt", "abc", 0x0041}), 0, NKZIP_E_ENCRYPTED},
        {"another method", one({"x.txt", "abc", 0, 12}), 0, NKZIP_E_METHOD},
        {"zip64 sizes", one({"x.txt", "abc", 0, 0, 0, 0xFFFFFFFFu}), 0, NKZIP_E_ZIP64},
        {"a zip64 archive", locator, NKZIP_E_ZIP64, 0},
        {"a spanned archive", spanned, NKZIP_E_SPANNED, 0},
        {"a directory past its end", shifted, NKZIP_E_DAMAGED, 0},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.label);
        int32_t hr = -1;
        tNKZIP* z = Open(c.archive, &hr);
        EXPECT_EQ(c.openResult, hr);
        if (c.openResult) {
            EXPECT_EQ(nullptr, z);
            continue;
        }
        ASSERT_NE(nullptr, z);
        EXPECT_EQ(c.memberResult, NkZip_CheckMember(z, L"x.txt"));
        EXPECT_EQ(c.memberResult, NkZip_ExtractFile(z, L"x.txt", (out_ + L"x.txt").c_str(), 0, nullptr));
        EXPECT_EQ(c.memberResult ? "<none>" : "abc", Read(out_ + L"x.txt"));
        DeleteFileW((out_ + L"x.txt").c_str());
        NkZip_Close(z);
    }
    // Files that are no archive, or not all of one.
    const std::vector<uint8_t> good = Build(one({"x.txt", "abc"}));
    const std::wstring path = root_ + L"b.zip";
    struct tFILE {
        const char* label;
        std::vector<uint8_t> bytes;
    } files[] = {
        {"empty", {}},
        {"text", {'h', 'e', 'l', 'l', 'o'}},
        {"cut short", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size() / 2))},
        {"no end record", std::vector<uint8_t>(good.begin(), good.end() - 22)},
    };
    for (const tFILE& f : files) {
        SCOPED_TRACE(f.label);
        Write(path, f.bytes.data(), f.bytes.size());
        // Starts as something other than null, so that the check below proves a failed open clears
        // it.
        tNKZIP* z = reinterpret_cast<tNKZIP*>(1);
        EXPECT_EQ(NKZIP_E_DAMAGED, NkZip_Open(path.c_str(), NKZIP_OPEN_READ, &z));
        EXPECT_EQ(nullptr, z);
    }
    tNKZIP* z = nullptr;
    EXPECT_EQ(NK_E_OPENFAILED, NkZip_Open((root_ + L"none.zip").c_str(), NKZIP_OPEN_READ, &z));
    // The file at this path is still the damaged one from the loop, so this code also shows that
    // the mode is judged before the content.
    EXPECT_EQ(NK_E_INVALIDARG, NkZip_Open(path.c_str(), 1, &z)) << "archives are never written";
}

TEST_F(NkZip, ADamagedMemberLeavesTheFileItWouldReplaceAsItWas)
{
    tARCHIVE a;
    // The first member has its CRC changed in one bit, which shows only once all its data has been
    // read. The second has a correct CRC for its 5 bytes, but the directory promises 9.
    a.members = {{"keep.txt", "from the archive", 0, 0, 0x10}, {"long.txt", "short", 0, 0, 0, 9}};
    tNKZIP* z = Open(a);
    ASSERT_NE(nullptr, z);
    const std::wstring keep = out_ + L"keep.txt";
    Write(keep, "mine", 4);
    EXPECT_EQ(NKZIP_E_CRC, NkZip_ExtractFile(z, L"keep.txt", keep.c_str(), 0, nullptr));
    EXPECT_EQ("mine", Read(keep));
    EXPECT_EQ(NKZIP_E_CRC, NkZip_ExtractFile(z, L"long.txt", (out_ + L"long.txt").c_str(), 0, nullptr))
        << "fewer bytes than the directory gives";
    NkZip_Close(z);
    EXPECT_EQ((std::vector<std::wstring>{L"a.zip", L"out\\keep.txt"}), Files()) << "no temporary file left";
}

TEST_F(NkZip, ANameThatDoesNotFitIsToldAndNotSkipped)
{
    tARCHIVE a;
    a.members = {{"a rather long name.txt", "x"}};
    tNKZIP* z = Open(a);
    ASSERT_NE(nullptr, z);
    tNKZIPENUM* walk = nullptr;
    ASSERT_EQ(0, NkZipEnum_Create(z, &walk));
    wchar_t small[4];
    // The buffer is too short for the name. The walk must stay where it is, so that the next call,
    // with room enough, gives this same name and not the end.
    EXPECT_EQ(static_cast<int32_t>(0x8004E03C), NkZipEnum_NextSafe(walk, small, 4));
    wchar_t name[MAX_PATH];
    EXPECT_EQ(0, NkZipEnum_NextSafe(walk, name, MAX_PATH));
    EXPECT_STREQ(L"a rather long name.txt", name);
    NkZipEnum_Destroy(walk);
    NkZip_Close(z);
}

} // namespace
