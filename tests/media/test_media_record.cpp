// Media records: opening files through the file-I/O manager, streams, names, texts and states.
#include "media_fixtures.h"
#include "nkrefcount.h"
#include "media_test_env.h"
#include "nkfileio.h"
#include "include/take.h"
#include "nktime.h"

#include <string>

using namespace mediatest;

namespace {

// Base of the tests on single records. They work on files written into a folder of their own,
// mostly without a pool, so a record opened here belongs to the test, which must destroy it.
class MediaRecordTest : public MediaTest {
protected:
    // Checks the result but returns the record whatever it was, because Media_Open hands out an
    // offline record even when it fails. The caller tests it for null and passes it to
    // Media_Destroy in both cases.
    tMEDIA* Open(const std::wstring& path, NKRESULT expect = NK_S_OK)
    {
        tMEDIA* m = nullptr;
        EXPECT_EQ(Media_Open(path.c_str(), &m, nullptr), expect);
        return m;
    }
    fixtures::TempDir dir;
};

TEST_F(MediaRecordTest, ConstructionDefaults)
{
    tMEDIA* a = Media_Construct();
    tMEDIA* b = Media_Construct();
    EXPECT_EQ(a->nKind, 8);
    EXPECT_EQ(a->nTimeFormat, 1);
    EXPECT_EQ(a->nVMaj, 1);
    EXPECT_EQ(a->nMediaFxIndex, -1);
    // A new record is offline until a file has been opened for it, and it starts as changed.
    EXPECT_EQ(a->dwFlags, MEDIAF_OFFLINE | MEDIAF_CHANGED);
    // Ids are handed out in sequence, one for each constructed record.
    EXPECT_EQ(b->nMediaId, a->nMediaId + 1);
    Media_Destroy(a);
    Media_Destroy(b);
}

TEST_F(MediaRecordTest, WaveFileOpensWithOneAudioStream)
{
    fixtures::WavSpec spec;
    // Two seconds at 44,100 Hz: 88,200 frames, or 20,000,000 in the 100 ns units of tLength. A
    // frame holds one sample for each channel, so nSampleCount does not double for stereo.
    spec.frames = 44100 * 2;
    spec.info = {{"TAPE", "Reel 7"}, {"TCOD", "1230000"}, {"TCDO", "-5"}, {"VMAJ", "3"}, {"CMNT", "take two"}};
    fixtures::WriteWav(dir.Path(L"Take 1.wav"), spec);
    // Counted before the open, so the last check shows that Media_Destroy frees the record with
    // its streams, texts and reader.
    int32_t live = Mem_GetLiveCount();
    tMEDIA* m = Open(dir.Path(L"Take 1.wav"));
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(m->dwFlags & MEDIAF_OFFLINE);
    ASSERT_EQ(Media_GetStreamCount(m), 1);
    tMEDIASTREAM* s = Media_FindStream(m, MEDIASTREAM_AUDIO);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->nKind, 9);
    EXPECT_EQ(s->nTypeIndex, 0);
    EXPECT_EQ(s->nStreamNumber, 0);
    EXPECT_EQ(s->pMedia, m);
    EXPECT_EQ(s->audio.nSampleCount, 88200);
    EXPECT_EQ(s->tLength, 20000000);
    EXPECT_EQ(s->audio.pFormat->wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(s->audio.pFormat->nChannels, 2);
    EXPECT_EQ(s->audio.pFormat->nSamplesPerSec, 44100u);
    EXPECT_EQ(s->audio.pFormat->wBitsPerSample, 16);
    EXPECT_FALSE(s->audio.bDecodeToPcm);
    EXPECT_EQ(s->dwFlags & (STREAMF_UNUSABLE | STREAMF_FAILED), 0u);
    EXPECT_EQ(s->audio.abChannelDesc[0], 32);
    EXPECT_EQ(Media_FindStream(m, MEDIASTREAM_VIDEO), nullptr);
    // The index counts from 0 within the type, so 1 asks for a second audio stream, which the file
    // does not have.
    EXPECT_EQ(Media_FindNthStream(m, MEDIASTREAM_AUDIO, 1), nullptr);
    // The capture metadata of the file.
    EXPECT_STREQ(m->pszTapeName, L"Reel 7");
    EXPECT_EQ(m->tFileTimecodeIn, 1230000);
    // The timecode read from the file also becomes the record's own, which is kept in a separate
    // field.
    EXPECT_EQ(m->tTimecodeIn, 1230000);
    EXPECT_EQ(m->tFileTimecodeOut, 0) << "negative timecodes become 0";
    EXPECT_EQ(m->nVMaj, 3);
    EXPECT_STREQ(m->pszCaptureComment, L"take two");
    EXPECT_EQ(m->pszRating, nullptr);
    EXPECT_EQ(m->pszError, nullptr);

    wchar_t name[MAX_PATH];
    // The last argument chooses the form: 5 is the file name without its extension, 4 the name
    // with it, 0 the whole path. Form 6 gives an empty text for this record.
    Media_GetName(m, name, MAX_PATH, 5);
    EXPECT_STREQ(name, L"Take 1");
    Media_GetName(m, name, MAX_PATH, 4);
    EXPECT_STREQ(name, L"Take 1.wav");
    Media_GetName(m, name, MAX_PATH, 0);
    EXPECT_EQ(std::wstring(name), dir.Path(L"Take 1.wav"));
    Media_GetName(m, name, MAX_PATH, 6);
    EXPECT_STREQ(name, L"");
    // A capacity of 5 counts the terminator, so four characters remain.
    Media_GetName(m, name, 5, 4);
    EXPECT_STREQ(name, L"Take") << "cut to the capacity";

    // The samples come through the stream's cached audio interface.
    INkAudioStream* audio = nullptr;
    ASSERT_EQ(Stream_GetAudioInterface(s, &audio), NK_S_OK);
    // Room for 100 frames of two interleaved channels: buf[0] is the left and buf[1] the right
    // sample of the first frame read, frame 1000.
    int16_t buf[2 * 100];
    int32_t read = 0;
    EXPECT_EQ(audio->ReadSamples(1000, buf, 100, &read), S_OK);
    EXPECT_EQ(read, 100);
    EXPECT_EQ(buf[0], fixtures::RampSample(1000, 0));
    EXPECT_EQ(buf[1], fixtures::RampSample(1000, 1));
    // The file ends at frame 88,200, so a read of 100 from 88,150 gives 50. S_FALSE marks the
    // short read and is still a success code, so callers have to look at the count.
    EXPECT_EQ(audio->ReadSamples(88150, buf, 100, &read), S_FALSE);
    EXPECT_EQ(read, 50);
    audio->Release();
    INkVideoStream* video = nullptr;
    // Asking an audio stream for a video interface is refused with a code of its own instead of a
    // plain failure.
    EXPECT_EQ(Stream_GetVideoInterface(s, &video), NK_E_OTHERSTREAM);
    Media_Destroy(m);
    EXPECT_EQ(Mem_GetLiveCount(), live);
}

TEST_F(MediaRecordTest, MissingCodecOpensWithSomeStreamsAndAnEmptyErrorText)
{
    fixtures::WavSpec spec;
    spec.tag = 0x7F01; // a compressed format no installed codec decodes
    spec.bits = 4;
    fixtures::WriteWav(dir.Path(L"adpcm.wav"), spec);
    // NK_S_SOMESTREAMS is a success code: the file is open and the record online, although its
    // only stream cannot be used. Code that needs a stream has to check the stream's own flags, as
    // the lines below do.
    tMEDIA* m = Open(dir.Path(L"adpcm.wav"), NK_S_SOMESTREAMS);
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(m->dwFlags & MEDIAF_OFFLINE);
    tMEDIASTREAM* s = Media_FindStream(m, MEDIASTREAM_AUDIO);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->dwFlags & (STREAMF_UNUSABLE | STREAMF_FAILED), STREAMF_UNUSABLE | STREAMF_FAILED);
    EXPECT_TRUE(s->audio.bDecodeToPcm);
    EXPECT_TRUE(Stream_IsOffline(s));
    EXPECT_EQ(m->pszError, nullptr);
    NKRESULT code = 0;
    // The code can be asked for without a text, by passing a null buffer with capacity 0. It is
    // kept even though the record holds no error text.
    Media_GetError(m, &code, nullptr, 0);
    EXPECT_EQ(code, NK_S_SOMESTREAMS);
    Media_Destroy(m);
}

// An extensible format of an unknown kind whose header names 65,018 extra bytes: the media keeps
// the 40 the file's format holds, not 64 KB of whatever lay behind them.
TEST_F(MediaRecordTest, AnUnknownExtensibleFormatKeepsOnlyItsOwnBytes)
{
    static const uint8_t unknown[16] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                                        0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xF0, 0x0F};
    fixtures::WavSpec spec;
    spec.extensible = true;
    // The header's claim is far larger than the file's real format data.
    spec.extensibleSize = 65018;
    spec.subFormat = unknown;
    fixtures::WriteWav(dir.Path(L"unknown.wav"), spec);
    tMEDIA* m = Open(dir.Path(L"unknown.wav"), NK_S_SOMESTREAMS);
    ASSERT_NE(m, nullptr);
    tMEDIASTREAM* s = Media_FindStream(m, MEDIASTREAM_AUDIO);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->dwFlags & (STREAMF_UNUSABLE | STREAMF_FAILED), STREAMF_UNUSABLE | STREAMF_FAILED);
    // The 40 bytes are the 18 of WAVEFORMATEX and the 22 of the extensible part. Believing the
    // size in the header would give 18 + 65018 = 65036. The limit is an upper bound, so keeping
    // fewer bytes passes too.
    EXPECT_LE(s->cbFormatArea, 40u);
    Media_Destroy(m);
}

// An open can fail with one code and store another: the caller gets the general result, the record
// keeps the exact reason for Media_GetError. The cases pair both with the message the user sees.
TEST_F(MediaRecordTest, OpenFailuresKeepAnOfflineRecordWithItsMessage)
{
    struct Case {
        const wchar_t* name;
        std::vector<uint8_t> bytes;
        NKRESULT result;
        NKRESULT stored;
        const wchar_t* message;
    };
    // The last case is a WAVE header that ends right after the fmt chunk's size: it promises 16
    // bytes of format and the file has none. A reader is found but fails on the data, hence
    // NK_E_BADDATA where the text file gives NK_E_NOREADER.
    std::vector<Case> cases = {
        {L"missing.wav", {}, NK_E_NOTFOUND, NK_E_NOTFOUND, L"The media file could not be located."},
        {L"text.txt", {'a', 'b', 'c'}, NK_E_OPENFAILED, NK_E_NOREADER, L"An error occurred opening the media file."},
        {L"cut.wav", {'R', 'I', 'F', 'F', 0x20, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0},
         NK_E_OPENFAILED, NK_E_BADDATA, L"An error occurred opening the media file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A case without bytes writes no file, which makes its path the missing one.
        if (!c.bytes.empty())
            fixtures::WriteBytes(dir.Path(c.name), c.bytes);
        tMEDIA* m = Open(dir.Path(c.name), c.result);
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(m->dwFlags & MEDIAF_OFFLINE);
        wchar_t text[256];
        NKRESULT code = 0;
        // The stored code comes back twice, as the return value and through the pointer.
        EXPECT_EQ(Media_GetError(m, &code, text, 256), c.stored);
        EXPECT_EQ(code, c.stored);
        EXPECT_STREQ(text, c.message);
        wchar_t small[4];
        // A buffer too short for the message is emptied and refused. This differs from
        // Media_GetName, which cuts its text to fit.
        EXPECT_EQ(Media_GetError(m, &code, small, 4), NK_E_INVALIDARG);
        EXPECT_STREQ(small, L"");
        Media_Destroy(m);
    }
}

// Generated media and image sequences have no reader in this build: their records stay, offline
// with their paths, so that a project keeps them, and re-opening them keeps them so.
TEST_F(MediaRecordTest, GeneratedMediaAndImageSequencesStayOfflineWithoutTheirReaders)
{
    // A generator no reader knows, and an image sequence whose first image is missing.
    const struct {
        const wchar_t* path;
        NKRESULT open;
        NKRESULT error;
        const wchar_t* text;
    } cases[] = {
        {L"META:\\Video Generator\\{B95592D6-8A2E-11d2-95F4-00C04F8EDC2D} (7)[3]", NK_E_OPENFAILED, NK_E_NOREADER,
         L"An error occurred opening the media file."},
        {L"META:\\Image Sequence\\{C:\\img\\img0007.png} (1)[20][5]", NK_E_NOTFOUND, NK_E_NOTFOUND,
         L"The media file could not be located."},
    };
    for (const auto& c : cases) {
        const wchar_t* path = c.path;
        SCOPED_TRACE(testing::PrintToString(std::wstring(path)));
        tMEDIA* m = Open(path, c.open);
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(m->dwFlags & MEDIAF_OFFLINE);
        EXPECT_STREQ(m->szPath, path);
        NKRESULT code = 0;
        wchar_t text[256];
        EXPECT_EQ(Media_GetError(m, &code, text, 256), c.error);
        EXPECT_STREQ(text, c.text);
        // A re-open returns the exact stored reason, where the first open may have given the
        // general one: the generator case goes from NK_E_OPENFAILED to NK_E_NOREADER.
        EXPECT_EQ(Media_Reopen(m, 1), c.error);
        EXPECT_TRUE(m->dwFlags & MEDIAF_OFFLINE);
        Media_Destroy(m);

        tMEDIAPOOL* app = MediaPool_GetAppPool();
        tMEDIA* pooled = nullptr;
        // The call fails and still returns a record because of the keep flag, so the result alone
        // does not say whether there is something to use.
        EXPECT_TRUE(NK_FAILED(MediaPool_FindOrOpen(app, path, &pooled, MEDIAPOOL_FINDOPEN_KEEPOFFLINE, nullptr)));
        ASSERT_NE(pooled, nullptr);
        EXPECT_EQ(MediaPool_Find(app, path, &pooled), NK_S_OK) << "the pool keeps the record";
    }
}

// An exclusive open of the file succeeds: nothing of ours holds it any more.
bool NothingHolds(const std::wstring& path)
{
    // Share mode 0 makes the open fail while another handle has the file open for reading or
    // writing. A file that does not exist gives false as well, so the tests call this only for
    // files they have written.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(h);
    return true;
}

// A handle as another program's reader holds it: reading, shared for reading and writing.
HANDLE HoldForReading(const std::wstring& path)
{
    // The caller closes the handle. Its sharing lets others read and write the file, but an open
    // that shares nothing fails while it is there.
    return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The probe: writable only when the file opens unshared for writing; the last-write time
// against the stored one; no handle left behind.
TEST_F(MediaRecordTest, FileProbeTellsWritabilityAndTime)
{
    struct Case {
        const wchar_t* name;
        bool held;   // another handle holds the file open
        int32_t writable;
    };
    const Case cases[] = {
        {L"free.wav", false, 1},
        {L"held.wav", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring path = dir.Path(c.name);
        fixtures::WriteWav(path, {});
        HANDLE other = c.held ? HoldForReading(path) : INVALID_HANDLE_VALUE;
        tMEDIA* m = MakeRecord(path.c_str());
        // Starts as the opposite of the expected answer, so a check that stored nothing would be
        // noticed.
        m->bWritable = 1 - c.writable;
        EXPECT_EQ(Media_CheckFile(m), NK_S_OK) << "the first check sees a new time";
        EXPECT_EQ(m->bWritable, c.writable);
        WIN32_FILE_ATTRIBUTE_DATA a;
        ASSERT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &a));
        EXPECT_EQ(m->ftFile.dwLowDateTime, a.ftLastWriteTime.dwLowDateTime);
        EXPECT_EQ(m->ftFile.dwHighDateTime, a.ftLastWriteTime.dwHighDateTime);
        EXPECT_EQ(Media_CheckFile(m), NK_S_FALSE) << "unchanged";
        // A file written again has a new time.
        FILETIME later = a.ftLastWriteTime;
        // One step of the high half is 2^32 units of 100 ns, about 430 seconds, so the new time
        // clearly differs from the stored one.
        later.dwHighDateTime += 1;
        // Asks only for the right to change attributes, which is enough for SetFileTime, and
        // shares reading and writing so that it can open beside the reader of the held case.
        HANDLE w = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(w, INVALID_HANDLE_VALUE);
        SetFileTime(w, nullptr, nullptr, &later);
        CloseHandle(w);
        EXPECT_EQ(Media_CheckFile(m), NK_S_OK);
        EXPECT_EQ(m->ftFile.dwHighDateTime, later.dwHighDateTime);
        if (other != INVALID_HANDLE_VALUE)
            CloseHandle(other);
        // Comes after the test's own handle is closed, so any handle still found here would be one
        // left by the checks.
        EXPECT_TRUE(NothingHolds(path));
        Media_Destroy(m);
    }
    tMEDIA* missing = MakeRecord(dir.Path(L"gone.wav").c_str());
    // Set to 1 first to show that a check that fails also takes the old answer back.
    missing->bWritable = 1;
    EXPECT_EQ(Media_CheckFile(missing), NK_E_NOTFOUND);
    EXPECT_EQ(missing->bWritable, 0);
    Media_Destroy(missing);
}

// A file another handle holds is opened once for both the probe and the reader: the reader's
// handle shares as its own open would, lives as long as the reader is open, and goes with a
// failed open.
TEST_F(MediaRecordTest, FileHeldElsewhereOpensThroughTheProbesHandle)
{
    std::wstring path = dir.Path(L"held.wav");
    fixtures::WavSpec spec;
    spec.frames = 8000;
    spec.info = {{"TAPE", "Reel 3"}};
    fixtures::WriteWav(path, spec);
    // Opened before the record, so the probe finds the file in use and cannot open it unshared.
    HANDLE other = HoldForReading(path);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    tMEDIA* m = Open(path);
    ASSERT_NE(m, nullptr);
    // Not writable because of the other handle, yet fully opened for reading: the two answers are
    // independent.
    EXPECT_EQ(m->bWritable, 0);
    EXPECT_FALSE(m->dwFlags & MEDIAF_OFFLINE);
    ASSERT_EQ(Media_GetStreamCount(m), 1);
    EXPECT_EQ(Media_GetStream(m, 0)->audio.nSampleCount, 8000);
    EXPECT_STREQ(m->pszTapeName, L"Reel 3");
    EXPECT_TRUE(m->bReaderMetadata);
    CloseHandle(other);
    // Another program may still write the file, but not have it to itself.
    HANDLE writer = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(writer, INVALID_HANDLE_VALUE);
    CloseHandle(writer);
    // The other program's handles are closed by now, so what still holds the file is the record's
    // own reader.
    EXPECT_FALSE(NothingHolds(path));
    EXPECT_EQ(Media_CloseFile(m, 0), NK_S_OK);
    EXPECT_TRUE(NothingHolds(path));
    // The re-open probes again, and with no other holder left the record changes from not writable
    // to writable.
    EXPECT_EQ(Media_Reopen(m, 0), NK_S_OK);
    EXPECT_EQ(m->bWritable, 1);
    Media_Destroy(m);
    EXPECT_TRUE(NothingHolds(path));

    // A file of no known type, held elsewhere: refused, and its handle closed.
    std::wstring text = dir.Path(L"held.txt");
    fixtures::WriteBytes(text, {'a', 'b', 'c'});
    other = HoldForReading(text);
    tMEDIA* refused = Open(text, NK_E_OPENFAILED);
    ASSERT_NE(refused, nullptr);
    NKRESULT code = 0;
    Media_GetError(refused, &code, nullptr, 0);
    EXPECT_EQ(code, NK_E_NOREADER);
    EXPECT_TRUE(refused->dwFlags & MEDIAF_OFFLINE);
    // The test's handle has to go first, otherwise the check below would see it and not one left
    // by the refused open.
    CloseHandle(other);
    EXPECT_TRUE(NothingHolds(text));
    Media_Destroy(refused);
}

// A project's read opens a file once, for reading, and leaves its writability to the first ask:
// beside the record's own reader only another writer counts against it, with the reader closed
// any other holder does; a file not there is not writable.
TEST_F(MediaRecordTest, AReadLeavesWritabilityToTheFirstAsk)
{
    // Who else has the file open at the moment writability is first asked.
    enum Holder { kNone, kReader, kWriter };
    struct Case {
        const wchar_t* name;
        Holder holder;
        bool closeFirst;   // the record's reader closed before the ask
        int32_t writable;
    };
    // The same reading holder gives 1 while the record's reader is open and 0 once it is closed.
    // Beside its own reader the record could not open the file unshared, so it looks only for
    // writers; with the reader closed, any holder counts.
    const Case cases[] = {
        {L"free.wav", kNone, false, 1},
        {L"read elsewhere.wav", kReader, false, 1},
        {L"written elsewhere.wav", kWriter, false, 0},
        {L"closed, free.wav", kNone, true, 1},
        {L"closed, read elsewhere.wav", kReader, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = dir.Path(c.name);
        fixtures::WavSpec spec;
        spec.frames = 4410;
        fixtures::WriteWav(path, spec);
        tMEDIA* m = nullptr;
        // The open itself asks nothing, which the special value in bWritable shows; code that
        // needs the answer goes through Media_IsWritable instead of reading the field.
        ASSERT_EQ(Media_OpenForRead(path.c_str(), &m, nullptr), NK_S_OK);
        EXPECT_EQ(m->bWritable, MEDIA_WRITABLE_UNASKED);
        ASSERT_EQ(Media_GetStreamCount(m), 1);
        EXPECT_EQ(Media_GetStream(m, 0)->audio.nSampleCount, 4410);
        if (c.closeFirst) {
            EXPECT_EQ(Media_CloseFile(m, 0), NK_S_OK);
        }
        // The other program comes in after the record was opened and before the first ask, so the
        // result depends on the time of asking and not on that of opening.
        HANDLE other = INVALID_HANDLE_VALUE;
        if (c.holder == kReader)
            other = HoldForReading(path);
        else if (c.holder == kWriter)
            other = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        // Makes sure the holder's open worked exactly in the cases that want one; a failed open
        // would otherwise turn the case into the free one.
        EXPECT_EQ(c.holder == kNone, other == INVALID_HANDLE_VALUE);
        // The first ask probes the file and stores its answer in bWritable, replacing the unasked
        // value.
        EXPECT_EQ(Media_IsWritable(m), c.writable != 0);
        EXPECT_EQ(m->bWritable, c.writable);
        // The holder is gone before the second ask. In the cases that gave 0 a new probe could now
        // give 1, so getting 0 again shows that the stored answer is used.
        if (other != INVALID_HANDLE_VALUE)
            CloseHandle(other);
        // Once asked the answer stands until the next check.
        EXPECT_EQ(Media_IsWritable(m), c.writable != 0);
        Media_Destroy(m);
        EXPECT_TRUE(NothingHolds(path)) << "the ask leaves no handle behind";
    }
    tMEDIA* missing = nullptr;
    EXPECT_EQ(Media_OpenForRead(dir.Path(L"gone.wav").c_str(), &missing, nullptr), NK_E_NOTFOUND);
    ASSERT_NE(missing, nullptr);
    // A missing file is settled at the open, so here the field never shows the unasked value.
    EXPECT_EQ(missing->bWritable, 0);
    EXPECT_FALSE(Media_IsWritable(missing));
    Media_Destroy(missing);
    // An open that asks answers at once, as before.
    fixtures::WriteWav(dir.Path(L"asked.wav"), {});
    tMEDIA* asked = Open(dir.Path(L"asked.wav"));
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->bWritable, 1);
    Media_Destroy(asked);
}

TEST_F(MediaRecordTest, CloseAndReopen)
{
    fixtures::WriteWav(dir.Path(L"a.wav"), {});
    tMEDIA* m = Open(dir.Path(L"a.wav"));
    ASSERT_NE(m, nullptr);
    tMEDIASTREAM* s = Media_GetStream(m, 0);
    // A stream being previewed keeps its file open: the close is refused and the record stays
    // online until the preview is cleared.
    g_Previewing = s;
    EXPECT_EQ(Media_CloseFile(m, 0), NK_E_MEDIABUSY);
    EXPECT_FALSE(m->dwFlags & MEDIAF_OFFLINE);
    g_Previewing = nullptr;
    EXPECT_EQ(Media_CloseFile(m, 0), NK_S_OK);
    EXPECT_TRUE(m->dwFlags & MEDIAF_OFFLINE);
    // The busy count must be back at 0 after both the refused and the successful close.
    EXPECT_EQ(g_BusyCount.load(), 0);
    EXPECT_EQ(Media_Reopen(m, 0), NK_S_OK);
    EXPECT_FALSE(m->dwFlags & MEDIAF_OFFLINE);
    EXPECT_EQ(Media_GetStream(m, 0), s) << "stream records survive a re-open";

    // A file that changed its stream count conflicts with the record.
    Media_CloseFile(m, 0);
    // The picture takes the place of the sound file under the same name, so the record's path
    // leads to different content.
    fixtures::WriteBmp(dir.Path(L"a.wav"), 4, 4, 24);
    tMEDIASTREAM* extra = nullptr;
    // Adds a second stream to the record by hand, so that its count no longer fits what the file
    // gives.
    Media_AddStream(m, MEDIASTREAM_AUDIO, &extra);
    // The conflict is found before the record's streams are touched: both are still there
    // afterwards, and pointers to them stay good.
    EXPECT_EQ(Media_Reopen(m, 1), NK_E_FORMATCONFLICT);
    wchar_t text[512];
    Media_GetError(m, nullptr, text, 512);
    EXPECT_NE(std::wstring(text).find(L"conflicts"), std::wstring::npos);
    EXPECT_EQ(Media_GetStreamCount(m), 2) << "the old streams stay";

    // Set by hand; while it is set the record can be neither re-opened nor closed.
    m->dwFlags |= MEDIAF_RECORDING;
    EXPECT_EQ(Media_Reopen(m, 0), NK_E_RECORDING);
    EXPECT_EQ(Media_CloseFile(m, 0), NK_E_RECORDING);
    Media_Destroy(m);
}

TEST_F(MediaRecordTest, TextsAreCutToTheirBuffers)
{
    tMEDIA* m = Media_Construct();
    std::wstring longText(300, L'x');
    EXPECT_EQ(Media_SetDisplayName(m, longText.c_str(), 0), NK_S_OK);
    // Of the 300 characters 254 are kept, and success is still reported, so the caller does not
    // learn of the cut. Tape names have a larger limit of 1023.
    EXPECT_EQ(wcslen(m->pszDisplayName), 254u);
    EXPECT_EQ(Media_SetComment(m, longText.c_str()), NK_S_OK);
    EXPECT_EQ(wcslen(m->pszComment), 254u);
    std::wstring tape(2000, L't');
    EXPECT_EQ(Media_SetTapeName(m, tape.c_str()), NK_S_OK);
    EXPECT_EQ(wcslen(m->pszTapeName), 1023u);
    // A null text is stored as an empty one, so pszComment can be read as a string afterwards.
    EXPECT_EQ(Media_SetComment(m, nullptr), NK_S_OK);
    EXPECT_STREQ(m->pszComment, L"");
    // Setting a text allocates memory, and a failure to do so comes back as a result code.
    Mem_SetFailAfter(0);
    EXPECT_EQ(Media_SetRating(m, L"5"), NK_E_OUTOFMEMORY);
    Mem_SetFailAfter(-1);
    // A META record takes a display name only when asked to check it.
    m->dwFlags |= MEDIAF_SUBCLIP;
    EXPECT_EQ(Media_SetDisplayName(m, L"x", 0), NK_E_UNEXPECTED);
    Media_Destroy(m);
}

TEST_F(MediaRecordTest, AudioIsCutToTheVideoLength)
{
    // Two streams as a reader of a 25 fps file gives them: audio 3 ms longer than the video.
    tMEDIA* m = Media_Construct();
    tMEDIASTREAM* v = nullptr;
    tMEDIASTREAM* a = nullptr;
    Media_AddStream(m, MEDIASTREAM_VIDEO, &v);
    Media_AddStream(m, MEDIASTREAM_AUDIO, &a);
    v->video.desc.dFrameRate = 25.0;
    // 40,000,000 units are 4 seconds, or 100 frames at 25 fps. At 48,000 Hz that is 192,000
    // samples, so the 144 extra samples set below are the 3 ms to be cut.
    v->tLength = 40000000;
    // Media_AddStream has already given the audio stream a format to write into.
    a->audio.pFormat->nSamplesPerSec = 48000;
    a->audio.nSampleCount = 192000 + 144;
    a->tLength = Media_SamplesToTime(a->audio.nSampleCount, 48000);
    // Makes the record look open without a file. The pointer leads to no object, so nothing may
    // call through it, and it has to be null again before Media_Destroy.
    m->pReader = reinterpret_cast<INkFileReader*>(1);
    m->dwFlags &= ~MEDIAF_OFFLINE;
    Media_AlignAudioToVideo(m);
    EXPECT_EQ(a->audio.nSampleCount, 192000);
    EXPECT_EQ(a->tLength, 40000000);
    m->pReader = nullptr;
    Media_Destroy(m);
}

TEST_F(MediaRecordTest, SubclipNamesAndMapping)
{
    tMEDIA* parent = MakeRecord(L"C:\\a\\Take 1.wav");
    // The subclip knows its parent only by the path in its braces, so the parent must be in a pool
    // for the lookups below. The pool holds it from here on, and the test destroys only the
    // subclip.
    MediaPool_Insert(MediaPool_GetAppPool(), parent);
    tMEDIA* sub = MakeRecord(L"META:\\SubClip\\{C:\\a\\Take 1.wav} (2)[10000000][20000000][1]");
    sub->dwFlags |= MEDIAF_SUBCLIP;
    sub->tSubclipStart = 10000000;
    sub->tSubclipLength = 20000000;
    sub->bReversed = 1;
    wchar_t name[MAX_PATH];
    Media_GetName(sub, name, MAX_PATH, 3);
    EXPECT_STREQ(name, L"C:\\a\\Take 1.wav - subclip 2 (reversed)");
    Media_GetName(sub, name, MAX_PATH, 5);
    EXPECT_STREQ(name, L"Take 1 - subclip 2 (reversed)");
    Media_GetName(sub, name, MAX_PATH, 1);
    EXPECT_STREQ(name, L"C:\\a\\Take 1.wav");
    Media_GetName(sub, name, MAX_PATH, 2);
    EXPECT_STREQ(name, L"C:\\a\\Take 1.wav-10000000-20000000-1");
    // A capacity of 12 leaves 11 characters, fewer than the 20 of "-10000000-20000000-1". The
    // parent's path is dropped entirely and the suffix is cut at its end.
    Media_GetName(sub, name, 12, 2);
    EXPECT_STREQ(name, L"-10000000-2") << "the suffix is kept whole when it can be";

    tMEDIA* media = sub;
    int64_t start = 1000000;
    int32_t reversed = 0;
    // The subclip covers 10,000,000 to 30,000,000 of its parent and runs backwards. A region
    // 1,000,000 into it and 2,000,000 long therefore ends 1,000,000 before the subclip's end, at
    // 29,000,000, and starts at 27,000,000. Media, start and direction are all rewritten in place,
    // so the caller's old values are lost.
    Subclip_MapToParent(&media, &start, 2000000, &reversed);
    EXPECT_EQ(media, parent);
    EXPECT_EQ(start, 10000000 + 20000000 - 1000000 - 2000000);
    EXPECT_EQ(reversed, 1);
    tMEDIA* p = nullptr;
    int64_t s = 0, l = 0;
    EXPECT_EQ(Media_GetSubclipInfo(sub, nullptr, &p, &s, &l, &reversed), NK_S_OK);
    EXPECT_EQ(p, parent);
    // Only a subclip has this information; asking an ordinary record is refused.
    EXPECT_EQ(Media_GetSubclipInfo(parent, nullptr, &p, &s, &l, &reversed), NK_E_UNEXPECTED);
    Media_Destroy(sub);
}

TEST_F(MediaRecordTest, LoadTagsAndRegionTolerance)
{
    tMEDIA* m = Media_Construct();
    EXPECT_FALSE(Media_HasLoadTag(m, 3));
    Media_AddLoadTag(m, 3);
    EXPECT_TRUE(Media_HasLoadTag(m, 3));
    // 5 / 44100 s is 1133.8 units of 100 ns, which becomes 1134. The record has no streams, so the
    // rate does not come from a file.
    EXPECT_EQ(Media_RegionTolerance(m), 1134) << "five samples at 44,100 Hz";
    Media_Destroy(m);
}

TEST_F(MediaRecordTest, FormatObjectAndTheStreamOfATake)
{
    fixtures::WavSpec spec;
    spec.info = {{"TAPE", "Reel 3"}};
    fixtures::WriteWav(dir.Path(L"a.wav"), spec);
    tMEDIA* m = Open(dir.Path(L"a.wav"));
    ASSERT_NE(m, nullptr);
    INkMetadata* meta = nullptr;
    wchar_t text[128] = L"";
    ASSERT_EQ(Media_GetFormatObject(m, &meta, text, 128), NK_S_OK);
    ASSERT_NE(meta, nullptr);
    EXPECT_STREQ(text, L"44100 Hz, 16 Bit, Stereo, PCM");
    wchar_t tape[32];
    // The code is built from the lowest byte up: 0x54 is T, 0x41 A, 0x50 P and 0x45 E.
    EXPECT_EQ(meta->GetText(0x45504154 /* TAPE */, tape, 32), S_OK);
    EXPECT_STREQ(tape, L"Reel 3");
    // The metadata object comes with a reference that belongs to the caller, and it is given back
    // before the media is destroyed.
    meta->Release();

    tTAKE take = {};
    EXPECT_EQ(Take_FindMediaStream(&take, MEDIASTREAM_AUDIO), nullptr) << "a take without media";
    take.pMedia = m;
    EXPECT_EQ(Take_FindMediaStream(&take, MEDIASTREAM_AUDIO), Media_FindStream(m, MEDIASTREAM_AUDIO));
    EXPECT_EQ(Take_FindMediaStream(&take, MEDIASTREAM_VIDEO), nullptr);
    Media_Destroy(m);

    // A still image's reader has no file object.
    fixtures::WriteBmp(dir.Path(L"p.bmp"), 4, 4, 24);
    tMEDIA* pic = Open(dir.Path(L"p.bmp"));
    ASSERT_NE(pic, nullptr);
    // meta still holds the pointer released above, so the null check after this call shows that a
    // failure clears it.
    EXPECT_TRUE(NK_FAILED(Media_GetFormatObject(pic, &meta, text, 128)));
    EXPECT_EQ(meta, nullptr);
    Media_Destroy(pic);
}

// A reader that hands everything to the real one and keeps what the stream objects were asked for.
class CAskingReader final : public INkFileReader {
public:
    // Takes over the caller's reference to the inner reader without adding one. The test hands in
    // m->pReader and puts this object in its place, so the reference the media held passes to the
    // wrapper.
    explicit CAskingReader(INkFileReader* inner) : m_inner(inner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        // Answers only for the two interfaces it implements itself. Passing other requests to the
        // inner reader would let callers get round the wrapper.
        if (!out)
            return E_POINTER;
        *out = IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_INkFileReader) ? this : nullptr;
        if (!*out)
            return E_NOINTERFACE;
        // A successful query hands out a new reference, so it is counted before returning.
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(m_refs.AddRef()); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The new count is kept in a local because the object may be deleted before the return.
        LONG left = m_refs.Release();
        if (left == 0) {
            // The inner reader has to be released before the delete, as m_inner goes with the
            // object.
            m_inner->Release();
            delete this;
        }
        return static_cast<ULONG>(left);
    }
    // This and the other forwarding calls pass arguments and results on unchanged, so the media
    // behaves as it would with the real reader; only CreateStream also records something.
    HRESULT STDMETHODCALLTYPE GetFileObject(INkFileObject** out) override { return m_inner->GetFileObject(out); }
    HRESULT STDMETHODCALLTYPE GetFileTypeText(wchar_t* b, int32_t c, int32_t k) override
    {
        return m_inner->GetFileTypeText(b, c, k);
    }
    HRESULT STDMETHODCALLTYPE GetAttributeText(wchar_t* b, int32_t c, int32_t w, int32_t k) override
    {
        return m_inner->GetAttributeText(b, c, w, k);
    }
    HRESULT STDMETHODCALLTYPE GetDataRate(void* o, int32_t s, int32_t k) override { return m_inner->GetDataRate(o, s, k); }
    HRESULT STDMETHODCALLTYPE GetStreamDataRate(void* o, int32_t s, int32_t n, int32_t k) override
    {
        return m_inner->GetStreamDataRate(o, s, n, k);
    }
    HRESULT STDMETHODCALLTYPE Reserved8(void* a, void* b, void* c, void* d, void* e) override
    {
        return m_inner->Reserved8(a, b, c, d, e);
    }
    HRESULT STDMETHODCALLTYPE Close() override { return m_inner->Close(); }
    HRESULT STDMETHODCALLTYPE Reconnect() override { return m_inner->Reconnect(); }
    HRESULT STDMETHODCALLTYPE Open(int32_t mode, int32_t flags) override { return m_inner->Open(mode, flags); }
    HRESULT STDMETHODCALLTYPE Reserved12(void* a) override { return m_inner->Reserved12(a); }
    HRESULT STDMETHODCALLTYPE GetFormatDescription(wchar_t* b, int32_t c) override
    {
        return m_inner->GetFormatDescription(b, c);
    }
    HRESULT STDMETHODCALLTYPE GetDuration(int64_t* l) override { return m_inner->GetDuration(l); }
    HRESULT STDMETHODCALLTYPE GetStreamCount(int32_t* c) override { return m_inner->GetStreamCount(c); }
    HRESULT STDMETHODCALLTYPE Reserved16(int32_t* o) override { return m_inner->Reserved16(o); }
    HRESULT STDMETHODCALLTYPE GetStreamFormat(tNKFORMATREQUEST* r, int32_t f, int32_t c) override
    {
        return m_inner->GetStreamFormat(r, f, c);
    }
    HRESULT STDMETHODCALLTYPE GetStreamType(int32_t s, int32_t* t, int32_t* i) override
    {
        return m_inner->GetStreamType(s, t, i);
    }
    HRESULT STDMETHODCALLTYPE GetStreamOfType(int32_t i, int32_t t, int32_t* s) override
    {
        return m_inner->GetStreamOfType(i, t, s);
    }
    HRESULT STDMETHODCALLTYPE CreateStream(INkMediaStream** out, int32_t types, int32_t stream, int32_t r1,
                                           int32_t r2, const void* request) override
    {
        // Counted before the call is passed on, so an attempt that fails counts as well.
        ++created;
        asked = request != nullptr;
        // The request is copied during the call, so the test does not rely on the caller's buffer
        // afterwards. Without a request the header keeps its earlier content, so it means
        // something only while asked is true.
        if (request)
            memcpy(&header, request, sizeof(header));
        return m_inner->CreateStream(out, types, stream, r1, r2, request);
    }
    HRESULT STDMETHODCALLTYPE CheckFormat(int32_t s, int32_t r1, int32_t r2, const void* q) override
    {
        return m_inner->CheckFormat(s, r1, r2, q);
    }
    HRESULT STDMETHODCALLTYPE GetMetadata(INkMetadata** out) override { return m_inner->GetMetadata(out); }

    // Left public for the test to read: the number of CreateStream calls, whether the last one
    // named a format, and the last format named.
    int created = 0;
    bool asked = false;
    BITMAPINFOHEADER header = {};

private:
    INkFileReader* m_inner;
    CNkRefCount m_refs;
};

// Stands in for the setting being off; a plain function, as the service table takes a function
// pointer.
int DecompressOff()
{
    return 0;
}

// While "Video Decompress Full" is off, a video stream's object is asked for uncompressed 8-bit
// frames of the file's size; while it is on (or nobody says), for the frames as they are stored.
TEST_F(MediaRecordTest, VideoFramesAreAskedForSmallWhileFullDecompressionIsOff)
{
    fixtures::WriteBmp(dir.Path(L"wide.bmp"), 21, 6, 24);
    tMEDIA* m = Open(dir.Path(L"wide.bmp"));
    ASSERT_NE(m, nullptr);
    tMEDIASTREAM* s = Media_FindStream(m, MEDIASTREAM_VIDEO);
    ASSERT_NE(s, nullptr);
    // Not deleted by the test: the media owns it through pReader and releases it when destroyed.
    auto* asking = new CAskingReader(m->pReader);
    m->pReader = asking;
    tMEDIASERVICES services = *Media_GetServices();
    for (bool full : {false, true}) {
        SCOPED_TRACE(full);
        // With no function in the table the setting counts as on, which is the "nobody says" case.
        services.pfnVideoDecompressFull = full ? nullptr : DecompressOff;
        Media_SetServices(&services);
        // The stream keeps both its interfaces and its object. If either stayed, the next ask
        // could be answered from it, and the reader would not be called with the new setting.
        Stream_ReleaseInterfaces(s);
        SafeRelease(s->pObject);
        // Compared as a difference, so calls from the earlier pass do not matter.
        int before = asking->created;
        INkVideoStream* video = nullptr;
        ASSERT_EQ(Stream_GetVideoInterface(s, &video), NK_S_OK);
        SafeRelease(video);
        EXPECT_EQ(asking->created, before + 1);
        EXPECT_EQ(asking->asked, !full);
        if (!full) {
            EXPECT_EQ(asking->header.biSize, sizeof(BITMAPINFOHEADER));
            EXPECT_EQ(asking->header.biWidth, 21);
            EXPECT_EQ(asking->header.biHeight, 6);
            EXPECT_EQ(asking->header.biPlanes, 1);
            EXPECT_EQ(asking->header.biBitCount, 8);
            EXPECT_EQ(asking->header.biCompression, static_cast<DWORD>(BI_RGB));
            // At 8 bits a pixel a row of 21 pixels takes 21 bytes, rounded up to 24, the next
            // multiple of 4. Six rows make 144 bytes.
            EXPECT_EQ(asking->header.biSizeImage, 24u * 6u) << "rows rounded up to whole words";
        }
    }
    Media_Destroy(m);
}

TEST_F(MediaRecordTest, LoopInformationReadsAsOneLine)
{
    ASSERT_EQ(g_CurrentProject, nullptr) << "the length is shown as clock time";
    fixtures::WavSpec spec;
    spec.frames = 88200;
    fixtures::WriteWav(dir.Path(L"loop.wav"), spec);
    tMEDIA* m = Open(dir.Path(L"loop.wav"));
    ASSERT_NE(m, nullptr);
    tMEDIASTREAM* s = Media_FindStream(m, MEDIASTREAM_AUDIO);
    ASSERT_NE(s, nullptr);
    // The expected length text comes from the same formatter the code under test should agree
    // with, fed with the file's 2 seconds, so the test does not depend on how clock time is
    // written.
    tTIMEFORMAT clock = {};
    clock.nKind = TIMEFMT_TIME;
    clock.nSampleRate = 44100;
    clock.dFrameRate = 30.0;
    clock.dTempo = 120.0;
    clock.nTimeSignature = 0x40004;
    wchar_t length[64];
    NkNanoTimeToTextN(length, 64, &clock, 20000000, 0);
    const std::wstring attributes = L"44100 Hz, 16 Bit, Stereo, PCM";

    struct Case {
        uint32_t flags;
        uint32_t root;
        uint32_t beats;
        float tempo;
        std::wstring text;
    };
    // A loop's tempo is worked out when the field is 0: 4 beats in 2 seconds are 120 BPM. The
    // one-shot texts, for flags 0x1 and 0x8 alike, show the length and no tempo or root note. The
    // beatmapped text takes 97.5 from the tempo field, as it has no beats, and shows no root note
    // although 60 is stored.
    const Case cases[] = {
        {0x2, 61, 4, 0.0f, L"Loop, 4 beats at 120.0 BPM, Root note: C#4, " + attributes},
        {0x1, 60, 4, 0.0f, L"One-Shot, " + std::wstring(length) + L", " + attributes},
        {0x8, 60, 4, 0.0f, L"One-Shot, " + std::wstring(length) + L", " + attributes},
        {0x4, 60, 0, 97.5f, L"Beatmapped, " + std::wstring(length) + L" at 97.5 BPM, Root note: None, " + attributes},
    };
    for (const Case& c : cases) {
        tLOOPINFO info;
        // Fills the whole structure first, so that the fields not set below have defined values.
        LoopInfo_SetDefaults(&info);
        info.dwFlags = c.flags;
        // The note is stored together with the top bit; 61 shows as C#4 in the loop case.
        info.dwRootNote = 0x80000000u | c.root;
        info.nBeats = c.beats;
        info.fTempo = c.tempo;
        wchar_t text[200];
        EXPECT_EQ(Stream_FormatLoopInfo(s, &info, text, 200), NK_S_OK);
        EXPECT_EQ(std::wstring(text), c.text) << c.flags;
    }
    tLOOPINFO info;
    LoopInfo_SetDefaults(&info);
    wchar_t small[10];
    // Defaults alone already read as a loop of 4 beats. Ten places hold nine characters and the
    // terminator, and a cut text still counts as a success.
    EXPECT_EQ(Stream_FormatLoopInfo(s, &info, small, 10), NK_S_OK);
    EXPECT_STREQ(small, L"Loop, 4 b") << "cut to the buffer";
    Media_Destroy(m);
}

} // namespace
