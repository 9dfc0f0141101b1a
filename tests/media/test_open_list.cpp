// Open lists: what each kind of file sniffs as, the order of the entries, and classification.
#include "media_fixtures.h"
#include "media_test_env.h"

#include <objbase.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "media/open_list.h"
#include "nkriff.h"
#include "persist/chunk_ids.h"

using namespace mediatest;

namespace {

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> Utf16(const std::wstring& text)
{
    std::vector<uint8_t> out(text.size() * 2);
    memcpy(out.data(), text.data(), out.size());
    return out;
}

// Text with a line before and enough after that the scan reaches the line.
std::string EdlText(const std::string& before, const std::string& line)
{
    return before + line + "\r\n" + std::string(120, '.') + "\r\n";
}

// Both headers carry the same column titles and differ only in the blanks between them. That
// spacing alone decides the kind: the wide one sniffs as the Premiere variant, the narrow one as
// plain KWT.
const char kWide[] = "EDT   REL   MODE  TYP P S  T     P-VTR IN    P-VTR OUT   R-VTR IN    R-VTR OUT";
const char kNarrow[] = "EDT REL MODE  TYP P S   T     P-VTR IN     P-VTR OUT    R-VTR IN     R-VTR OUT";

std::wstring ModuleBeside(const wchar_t* name)
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self);
    // The + 1 keeps the backslash. With no backslash in the path, npos + 1 wraps to 0 and the bare
    // name is returned.
    return path.substr(0, path.find_last_of(L'\\') + 1) + name;
}

// Gives each test a temporary directory, a COM apartment and one open list. The tests fill the
// list through Add, and TearDown destroys it, so a test that destroys it early must set list_ back
// to null.
class OpenListTest : public MediaTest {
protected:
    void SetUp() override
    {
        MediaTest::SetUp();
        // The shortcut tests create the shell's link object, which needs COM on this thread.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse, with the list going first and COM last. Tests that only sniff
        // have added nothing and pass null here.
        OpenList_Destroy(list_);
        list_ = nullptr;
        MediaTest::TearDown();
        CoUninitialize();
    }
    std::wstring Write(const wchar_t* name, const std::vector<uint8_t>& bytes)
    {
        fixtures::WriteBytes(dir_.Path(name), bytes);
        return dir_.Path(name);
    }
    // Writes a form with the project's id and nothing inside, which is enough for the sniffing to
    // call it a project whatever its name.
    std::wstring WriteProject(const wchar_t* name)
    {
        std::wstring path = dir_.Path(name);
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        int64_t at = 0;
        // The position received in at is what riff64_CompleteChunk needs to finish the same chunk,
        // so the two calls go in this order.
        EXPECT_EQ(0, riff64_WriteFileID(file, &CHUNKID_FORM_PROJECT, &at));
        EXPECT_EQ(0, riff64_CompleteChunk(file, at));
        // The file was opened without sharing, so nobody else could open it for sniffing while
        // this handle lives.
        CloseHandle(file);
        return path;
    }
    // Reduces the list to its kinds, so that one comparison checks both the order and the number
    // of entries.
    std::vector<int32_t> Kinds() const
    {
        std::vector<int32_t> kinds;
        for (int32_t i = 0; i < OpenList_GetCount(list_); ++i)
            kinds.push_back(OpenList_GetEntry(list_, i)->nKind);
        return kinds;
    }
    NKRESULT Add(const std::wstring& path, int32_t kind = 0, int allowSecond = 0)
    {
        // Adds the whole file: start 0, and length -1 for no range. Kind 0 has the file sniffed,
        // any other kind is handed on to the list.
        return OpenList_AddEntry(&list_, path.c_str(), 0, 0, -1, 0, OPENLIST_NODATA, kind, allowSecond);
    }

    fixtures::TempDir dir_;
    // Null until the first Add, which passes its address so that the list can be created.
    tNKLIST* list_ = nullptr;
};

TEST_F(OpenListTest, FilesSniffAsTheirKinds)
{
    std::vector<uint8_t> zip = {0x50, 0x4B, 0x03, 0x04, 20, 0, 0, 0};
    // The same four bytes that open the first set come here after four others, and the file must
    // still count as an archive.
    std::vector<uint8_t> spanned = {0x50, 0x4B, 0x30, 0x30, 0x50, 0x4B, 0x03, 0x04};
    // Matches no signature, so in the rows that use it the name alone decides.
    std::vector<uint8_t> junk = Bytes("nothing in particular");
    // Files are written while the array is built, since Write returns the path. Kind and result
    // are separate answers: missing.nkk keeps its kind by name though the open fails. For KWT
    // lists, the text ADOBE PREMIERE ahead of a narrow header turns it into the Premiere variant,
    // and marks.edl gets there with no column header at all. short.edl has the quoted ID too, but
    // is only 86 bytes long and stays unknown.
    struct tCASE {
        std::wstring path;
        int32_t kind;
        NKRESULT result;
    } cases[] = {
        {Write(L"a.zip", zip), OPENKIND_ZIP, NK_S_OK},
        {Write(L"span.bin", spanned), OPENKIND_ZIP, NK_S_OK},
        {Write(L"peaks.nkk", zip), OPENKIND_ZIP, NK_S_OK},         // the signature wins over the name
        {Write(L"peaks2.NKK", junk), OPENKIND_PEAKS, NK_S_OK},
        {WriteProject(L"song.tov"), OPENKIND_PROJECT, NK_S_OK},
        {WriteProject(L"named oddly.bin"), OPENKIND_PROJECT, NK_S_OK},
        {Write(L"track01.cda", junk), OPENKIND_CDTRACK, NK_S_OK},
        {Write(L"TRACK02.CDA", junk), OPENKIND_CDTRACK, NK_S_OK},
        {Write(L"Track03.Cda", junk), OPENKIND_UNKNOWN, OPENLIST_E_NOREADER},   // only the two spellings
        {Write(L"own.edl", Bytes(EdlText("", "\"ID\";\"Track\";\"StartTime\""))), OPENKIND_EDL_OWN, NK_S_OK},
        {Write(L"own16.txt", Utf16(L"\"ID\";\"Track\";\"StartTime\"" + std::wstring(120, L'.'))), OPENKIND_EDL_OWN,
         NK_S_OK},
        {Write(L"cmxp.edl", Bytes(EdlText("TITLE: x\r\n", "001  REEL UND V C"))), OPENKIND_EDL_CMX_PREMIERE, NK_S_OK},
        {Write(L"cmx.edl", Bytes(EdlText("", "TITLE: Sequence 01"))), OPENKIND_EDL_CMX, NK_S_OK},
        {Write(L"kwtp.edl", Bytes(EdlText("", kWide))), OPENKIND_EDL_KWT_PREMIERE, NK_S_OK},
        {Write(L"kwt.edl", Bytes(EdlText("", kNarrow))), OPENKIND_EDL_KWT, NK_S_OK},
        {Write(L"kwt2.edl", Bytes(EdlText("ADOBE PREMIERE\r\n", kNarrow))), OPENKIND_EDL_KWT_PREMIERE, NK_S_OK},
        {Write(L"marks.edl", Bytes(EdlText("ADOBE PREMIERE KWT-4530\r\n", "no header here"))),
         OPENKIND_EDL_KWT_PREMIERE, NK_S_OK},
        {Write(L"short.edl", Bytes(std::string(12, '\0') + "\"ID\"" + std::string(70, '.'))), OPENKIND_UNKNOWN,
         OPENLIST_E_NOREADER},
        {dir_.Path(L"missing.wav"), OPENKIND_UNKNOWN, NK_E_OPENFAILED},
        {dir_.Path(L"missing.nkk"), OPENKIND_PEAKS, NK_E_OPENFAILED},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
        // A value no row expects, so a call that leaves the kind unwritten shows up, also in the
        // rows that fail.
        int32_t kind = -5;
        EXPECT_EQ(c.result, OpenList_SniffPath(c.path.c_str(), &kind, nullptr));
        EXPECT_EQ(c.kind, kind);
    }
}

// Both files are called .dll and lie in the same directory, so the difference has to come from
// what is inside them. The plain one ends as a file without a reader.
TEST_F(OpenListTest, ModulesAreSelfRegisteringOrTriedAsMedia)
{
    std::wstring plugin = dir_.Path(L"plugin.dll");
    std::wstring plain = dir_.Path(L"plain.dll");
    ASSERT_TRUE(CopyFileW(ModuleBeside(L"vplugin_module.dll").c_str(), plugin.c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(ModuleBeside(L"tovin50k.dll").c_str(), plain.c_str(), FALSE));
    int32_t kind = 0;
    EXPECT_EQ(NK_S_OK, OpenList_SniffPath(plugin.c_str(), &kind, nullptr));
    EXPECT_EQ(OPENKIND_SELFREGISTER, kind);
    // kind still holds the previous answer here, so the failing call has to write the unknown kind
    // itself.
    EXPECT_EQ(OPENLIST_E_NOREADER, OpenList_SniffPath(plain.c_str(), &kind, nullptr));
    EXPECT_EQ(OPENKIND_UNKNOWN, kind);
}

TEST_F(OpenListTest, MediaGiveStreamsAndLengthAndStayClosed)
{
    fixtures::WavSpec spec;
    // 22050 frames are half a second at 44100 Hz, which is the 5000000 expected below in units of
    // 100 ns.
    spec.frames = 44100 / 2;
    fixtures::WriteWav(dir_.Path(L"half.wav"), spec);
    fixtures::WriteBmp(dir_.Path(L"still.bmp"), 8, 6, 24);

    ASSERT_EQ(NK_S_OK, Add(dir_.Path(L"half.wav")));
    ASSERT_EQ(NK_S_OK, Add(dir_.Path(L"still.bmp")));
    ASSERT_EQ(2, OpenList_GetCount(list_));
    const tOPENLISTENTRY* wav = OpenList_GetEntry(list_, 0);
    EXPECT_EQ(OPENKIND_AUDIO, wav->nKind);
    EXPECT_EQ(NK_S_OK, wav->hrResult);
    EXPECT_EQ(1, wav->nStreamCount);
    // Bit 0 stands for an audio stream and bit 1 for video, hence 2 for the bitmap below.
    EXPECT_EQ(1u, wav->dwStreamBits);
    EXPECT_EQ(5000000, wav->tLength);
    // The length was measured from the file, not given by the caller, so tLength is filled in
    // while the range flag stays clear.
    EXPECT_EQ(0u, wav->dwFlags & OPENLIST_RANGE);
    const tOPENLISTENTRY* bmp = OpenList_GetEntry(list_, 1);
    EXPECT_EQ(OPENKIND_VIDEO, bmp->nKind);
    EXPECT_EQ(2u, bmp->dwStreamBits);

    // The record stays in the application pool with its file closed, for the open that follows.
    tMEDIA* media = nullptr;
    ASSERT_EQ(NK_S_OK, MediaPool_Find(MediaPool_GetAppPool(), dir_.Path(L"half.wav").c_str(), &media));
    EXPECT_TRUE(media->dwFlags & MEDIAF_OFFLINE);
    // Sniffing it again takes the pool's record.
    int32_t kind = 0;
    // Receives what the sniffing learns besides the kind, here the length, with no list involved.
    tOPENLISTENTRY again = {};
    EXPECT_EQ(NK_S_OK, OpenList_SniffPath(dir_.Path(L"half.wav").c_str(), &kind, &again));
    EXPECT_EQ(OPENKIND_AUDIO, kind);
    EXPECT_EQ(5000000, again.tLength);
    EXPECT_TRUE(media->dwFlags & MEDIAF_OFFLINE);
    // A range given by the caller is kept.
    ASSERT_EQ(NK_S_OK, OpenList_AddEntry(&list_, dir_.Path(L"half.wav").c_str(), 1, 100, 2000, 0, OPENLIST_NODATA, 0, 0));
    const tOPENLISTENTRY* ranged = OpenList_GetEntry(list_, 2);
    // The caller's 2000 stands although the file is 5000000 long; the measured length only fills
    // in for a missing one.
    EXPECT_TRUE(ranged->dwFlags & OPENLIST_RANGE);
    EXPECT_EQ(2000, ranged->tLength);
    EXPECT_EQ(100, ranged->tStart);
}

TEST_F(OpenListTest, AShortcutIsReplacedByItsTarget)
{
    fixtures::WavSpec spec;
    fixtures::WriteWav(dir_.Path(L"target.wav"), spec);
    IShellLinkW* link = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                     reinterpret_cast<void**>(&link)));
    link->SetPath(dir_.Path(L"target.wav").c_str());
    IPersistFile* file = nullptr;
    ASSERT_EQ(S_OK, link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)));
    ASSERT_EQ(S_OK, file->Save(dir_.Path(L"take.lnk").c_str(), TRUE));
    file->Release();
    link->Release();

    // The path is swapped for the target before the kind is settled, so the entry is audio and not
    // an unknown .lnk file.
    ASSERT_EQ(NK_S_OK, Add(dir_.Path(L"take.lnk")));
    const tOPENLISTENTRY* e = OpenList_GetEntry(list_, 0);
    EXPECT_EQ(OPENKIND_AUDIO, e->nKind);
    // Compared without case, because Windows file names ignore it.
    EXPECT_EQ(0, _wcsicmp(dir_.Path(L"target.wav").c_str(), e->szPath)) << std::wstring(e->szPath).size();
}

// A shortcut made through the shell's link object, pointing at the target.
void MakeShortcut(const std::wstring& at, const std::wstring& target)
{
    // ASSERT leaves only this function, not the test that called it, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop there as well.
    IShellLinkW* link = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                     reinterpret_cast<void**>(&link)));
    // The target need not exist: gone.wav below is never written, yet its shortcut is made and
    // saved.
    EXPECT_TRUE(SUCCEEDED(link->SetPath(target.c_str())));
    IPersistFile* file = nullptr;
    ASSERT_EQ(S_OK, link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)));
    EXPECT_EQ(S_OK, file->Save(at.c_str(), TRUE));
    file->Release();
    link->Release();
}

// The function returns true and gives the target when the link can be read. In the other cases
// with a path it returns false and copies that path to the output, so a caller can use the output
// without looking at the result.
TEST_F(OpenListTest, ResolvingAShortcutGivesItsTargetAndLeavesAnyOtherPathAsItIs)
{
    fixtures::WavSpec spec;
    fixtures::WriteWav(dir_.Path(L"target.wav"), spec);
    ASSERT_NO_FATAL_FAILURE(MakeShortcut(dir_.Path(L"good.wav.lnk"), dir_.Path(L"target.wav")));
    ASSERT_NO_FATAL_FAILURE(MakeShortcut(dir_.Path(L"GONE.LNK"), dir_.Path(L"gone.wav")));
    Write(L"broken.lnk", Bytes("this is no shortcut at all"));
    // An empty file, next to one with text that is no link and a missing.lnk that is never
    // written: three ways for reading to fail.
    Write(L"short.lnk", {});
    struct tCASE {
        const wchar_t* name;
        const wchar_t* becomes;   // null: the path stays
    } const cases[] = {
        {L"good.wav.lnk", L"target.wav"},
        {L"GONE.LNK", L"gone.wav"},   // still named, so that opening it says which file is missing
        {L"target.wav", nullptr},
        {L"broken.lnk", nullptr},
        {L"short.lnk", nullptr},
        {L"missing.lnk", nullptr},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.name)));
        const std::wstring path = dir_.Path(c.name);
        // Filled beforehand, so that a call which leaves the buffer alone fails the comparison
        // below.
        wchar_t out[MAX_PATH] = L"left over";
        EXPECT_EQ(c.becomes != nullptr, Explorer_ResolveShortcut(path.c_str(), out, MAX_PATH));
        const std::wstring want = c.becomes ? dir_.Path(c.becomes) : path;
        EXPECT_EQ(0, _wcsicmp(want.c_str(), out)) << std::wstring(out).size();
        // In place, as the open list's entries are resolved.
        wchar_t inPlace[MAX_PATH];
        // Input and output are one buffer here, so the function must not clear or overwrite the
        // output before it has finished with the input.
        wcscpy(inPlace, path.c_str());
        EXPECT_EQ(c.becomes != nullptr, Explorer_ResolveShortcut(inPlace, inPlace, MAX_PATH));
        EXPECT_EQ(0, _wcsicmp(want.c_str(), inPlace));
    }
    // A buffer too small for the target gets as much as fits, terminated.
    wchar_t tiny[8];
    // Eight characters hold seven and the terminator. The cut does not count as a failure, so true
    // does not promise a whole path.
    EXPECT_TRUE(Explorer_ResolveShortcut(dir_.Path(L"good.wav.lnk").c_str(), tiny, 8));
    EXPECT_EQ(7u, wcslen(tiny));
    // With no path to copy, the output becomes an empty string instead of keeping the cut text
    // from the call before.
    EXPECT_FALSE(Explorer_ResolveShortcut(nullptr, tiny, 8));
    EXPECT_STREQ(L"", tiny);
}

TEST_F(OpenListTest, ProjectsGoFirstAndEdlTextsAfterThem)
{
    std::wstring a = WriteProject(L"a.tov");
    std::wstring b = WriteProject(L"b.tov");
    std::wstring edl = Write(L"cut.edl", Bytes(EdlText("", "\"ID\";\"Track\"")));
    // Kinds given by the caller are taken as they are: no file is looked at.
    ASSERT_EQ(NK_S_OK, Add(dir_.Path(L"no such clip.wav"), OPENKIND_AUDIO));
    ASSERT_EQ(NK_S_OK, Add(edl));
    ASSERT_EQ(NK_S_OK, Add(a));
    // They were added as 3, 10, 6: the EDL text went ahead of the clip, then the project ahead of
    // both.
    EXPECT_EQ((std::vector<int32_t>{6, 10, 3}), Kinds());
    // A second project is refused unless the caller allows it.
    EXPECT_EQ(NK_S_OK, Add(b));
    EXPECT_EQ(3, OpenList_GetCount(list_));
    ASSERT_EQ(NK_S_OK, Add(b, 0, 1));
    EXPECT_EQ((std::vector<int32_t>{6, 6, 10, 3}), Kinds());
    // The newly allowed project goes ahead of the one already there, not behind it.
    EXPECT_EQ(b, OpenList_GetEntry(list_, 0)->szPath);
    // An EDL text after two projects goes to position 2.
    ASSERT_EQ(NK_S_OK, Add(edl));
    EXPECT_EQ((std::vector<int32_t>{6, 6, 10, 10, 3}), Kinds());
    // The clip does not exist, but its kind was given, so no open was tried and no failure is
    // recorded.
    EXPECT_EQ(NK_S_OK, OpenList_GetEntry(list_, 4)->hrResult);

    EXPECT_EQ(NK_E_POINTER, OpenList_AddEntry(nullptr, a.c_str(), 0, 0, -1, 0, OPENLIST_NODATA, 0, 0));
    EXPECT_EQ(NK_E_INVALIDARG, Add(L""));
    EXPECT_EQ(NK_E_INVALIDARG, Add(std::wstring(600, L'x')));
}

TEST_F(OpenListTest, ClassifyReordersDropsAndReportsEveryKind)
{
    std::wstring project = WriteProject(L"p.tov");
    std::wstring project2 = WriteProject(L"q.tov");
    std::wstring zip = Write(L"z.zip", {0x50, 0x4B, 0x03, 0x04});
    std::wstring noReader = Write(L"odd.xyz", Bytes("no reader reads this"));
    fixtures::WavSpec spec;
    fixtures::WriteWav(dir_.Path(L"clip.wav"), spec);
    ASSERT_EQ(NK_S_OK, Add(dir_.Path(L"clip.wav")));
    ASSERT_EQ(NK_S_OK, Add(zip));
    ASSERT_EQ(NK_S_OK, Add(noReader));
    // Add succeeds for a file that cannot be opened; the failure is kept in the entry's hrResult.
    ASSERT_EQ(NK_S_OK, Add(dir_.Path(L"gone.wav")));          // cannot be opened: unknown
    ASSERT_EQ(NK_S_OK, Add(project, OPENKIND_UNSNIFFED));
    ASSERT_EQ(NK_S_OK, Add(project2, OPENKIND_UNSNIFFED, 1));
    EXPECT_EQ((std::vector<int32_t>{6, 6, 3, 16, 1, 1}), Kinds());

    uint32_t bits = 0;
    ASSERT_EQ(NK_S_OK, OpenList_Classify(list_, 1, &bits, 1));
    // Kind k sets bit k - 1, so kinds 1, 3, 6 and 16 give bits 0, 2, 5 and 15. The archive is
    // reported although it is dropped from the list.
    EXPECT_EQ((1u << 0) | (1u << 2) | (1u << 5) | (1u << 15), bits);
    // One document first; the file without a reader stays so that a reader can be offered.
    EXPECT_EQ((std::vector<int32_t>{6, 3, 1}), Kinds());
    // Two unknown entries went in. The one whose file could not be opened is gone, and the result
    // tells which one stayed.
    EXPECT_EQ(OPENLIST_E_NOREADER, OpenList_GetEntry(list_, 2)->hrResult);
    // Of the two projects, the one at the front is kept, which is the one added last.
    EXPECT_EQ(project2, OpenList_GetEntry(list_, 0)->szPath);

    // Without the two options nothing is removed; a document further down is not moved.
    OpenList_Destroy(list_);
    // Set to null so that the next Add starts a new list and TearDown does not destroy the old one
    // again.
    list_ = nullptr;
    ASSERT_EQ(NK_S_OK, Add(dir_.Path(L"clip.wav")));
    ASSERT_EQ(NK_S_OK, Add(zip));
    ASSERT_EQ(NK_S_OK, Add(dir_.Path(L"gone.wav")));
    ASSERT_EQ(NK_S_OK, OpenList_Classify(list_, 0, &bits, 0));
    EXPECT_EQ((std::vector<int32_t>{3, 16, 1}), Kinds());
    // Keeping documents first moves the archive to the front.
    ASSERT_EQ(NK_S_OK, OpenList_Classify(list_, 1, nullptr, 0));
    EXPECT_EQ((std::vector<int32_t>{16, 3, 1}), Kinds());
    // A null list is no error, but the bits are still written: they go to 0 and lose the earlier
    // result.
    EXPECT_EQ(NK_S_OK, OpenList_Classify(nullptr, 1, &bits, 1));
    EXPECT_EQ(0u, bits);
}

// A whole file added by its path.
TEST(OpenListAddPath, AddsTheWholeFileWithTheCallersFlagsDataAndKind)
{
    // No fixture stands behind this test, so it builds its paths itself and has to destroy its own
    // list.
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    std::wstring missing = std::wstring(dir) + L"tovin-no-such-file.wav";
    tNKLIST* list = nullptr;
    // The clip need not exist, since a given kind is taken without opening the file.
    ASSERT_EQ(0, OpenList_AddPath(&list, L"C:\\clips\\given.avi", 0x00050003u, 77, OPENKIND_VIDEO, 123));
    // Kind 0 sniffs: a file that cannot be opened is unknown with the open's failure.
    ASSERT_EQ(0, OpenList_AddPath(&list, missing.c_str(), 0, OPENLIST_NODATA, 0, 0));
    ASSERT_EQ(2, OpenList_GetCount(list));
    const tOPENLISTENTRY* given = OpenList_GetEntry(list, 0);
    EXPECT_STREQ(L"C:\\clips\\given.avi", given->szPath);
    EXPECT_EQ(OPENKIND_VIDEO, given->nKind);
    EXPECT_EQ(0, given->hrResult);
    // The two low bits of 0x00050003 are cleared, so a caller cannot mark a whole file as having a
    // range.
    EXPECT_EQ(0x00050000u, given->dwFlags);   // the caller's high bits; a whole file has no range
    EXPECT_EQ(77, given->callerData);
    EXPECT_EQ(0, given->tStart);
    // Stays at -1 because nothing was opened to measure it.
    EXPECT_EQ(-1, given->tLength);
    EXPECT_EQ(0u, given->dwStreamMask);
    const tOPENLISTENTRY* sniffed = OpenList_GetEntry(list, 1);
    EXPECT_EQ(OPENKIND_UNKNOWN, sniffed->nKind);
    EXPECT_EQ(static_cast<NKRESULT>(0x8004E007), sniffed->hrResult);
    EXPECT_EQ(OPENLIST_NODATA, sniffed->callerData);
    // given and sniffed point at entries of the list and must not be used after this.
    OpenList_Destroy(list);
    EXPECT_EQ(static_cast<NKRESULT>(0x80004003), OpenList_AddPath(nullptr, L"x", 0, 0, 0, 0));
}

} // namespace
