// Audio proxies of compressed AVI audio: written beside the media (or in the temporary-files
// folder), read instead of the codec with the same samples, attached without a new build while they
// hold, built again when the media file changed or the validation chunk is not theirs, and never
// made with proxies turned off.
#include "avi_fixtures.h"
#include "media_fixtures.h"
#include "media_test_env.h"

#include <string.h>

#include <string>
#include <vector>

#include "include/media.h"
#include "include/prefs.h"
#include "media/audio_proxy.h"
#include "nkriff.h"

using namespace mediatest;

namespace {

// Reads the stream from its first frame to its last through whatever its audio interface reads at
// the moment, the media file or an attached proxy. No interface gives an empty run, which the
// callers' checks refuse.
std::vector<uint8_t> SamplesOf(tMEDIASTREAM* s)
{
    std::vector<uint8_t> out(static_cast<size_t>(s->audio.nSampleCount) * s->audio.pFormat->nBlockAlign);
    INkAudioStream* audio = nullptr;
    if (NK_FAILED(Stream_GetAudioInterface(s, &audio)) || !audio)
        return {};
    const uint32_t align = s->audio.pFormat->nBlockAlign;
    int64_t done = 0;
    // A read may give fewer frames than asked, so the loop goes on from where it stopped. With
    // 4-byte frames and 1,000 done, the next read lands at byte 4,000.
    while (done < s->audio.nSampleCount) {
        int32_t got = 0;
        if (FAILED(audio->ReadSamples(done, out.data() + done * align,
                                      static_cast<int32_t>(s->audio.nSampleCount - done), &got)) ||
            got <= 0)
            break;
        done += got;
    }
    audio->Release();
    // Cut to what was read: a read that failed midway shows as a shorter run, not as zeros at the
    // end.
    out.resize(static_cast<size_t>(done) * align);
    return out;
}

// The same samples, where attaching the proxy may have cut the audio to the video's end.
bool SameSamples(const std::vector<uint8_t>& file, const std::vector<uint8_t>& proxy)
{
    const size_t frame = 4;   // 16-bit stereo
    // The proxy may lack two frames, 8 bytes: for 4,000 bytes of file audio 3,992 pass and 3,988
    // do not. The allowance is added on the left because a subtraction of unsigned sizes could
    // wrap. An empty proxy run is refused first, or a failed read would compare equal over no
    // bytes.
    return !proxy.empty() && proxy.size() <= file.size() && proxy.size() + 2 * frame >= file.size() &&
           memcmp(file.data(), proxy.data(), proxy.size()) == 0;
}

FILETIME WriteTime(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA a = {};
    GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &a);
    return a.ftLastWriteTime;
}

bool SameTime(FILETIME a, FILETIME b)
{
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

// Gives the tests an AVI file with IMA ADPCM audio in a folder of its own, with proxies turned on
// and no temporary folder named.
class AudioProxy : public MediaTest {
protected:
    void SetUp() override
    {
        MediaTest::SetUp();
        // g_Prefs is global to the test program, so it is copied before the changes and put back
        // in TearDown.
        saved_ = g_Prefs;
        g_Prefs.createAudioProxyFiles = 1;
        g_Prefs.tempFolder[0] = 0;
        path_ = dir.Path(L"interview.avi");
        ASSERT_TRUE(fixtures::WriteImaAdpcmAvi(path_, 5));
    }
    void TearDown() override
    {
        g_Prefs = saved_;
        MediaTest::TearDown();
    }
    tMEDIA* Open()
    {
        tMEDIA* m = nullptr;
        EXPECT_EQ(NK_S_OK, Media_Open(path_.c_str(), &m, nullptr));
        return m;
    }
    // Null for a null media, so that after a failed Open the test's own check of the stream can
    // report it.
    static tMEDIASTREAM* Audio(tMEDIA* m) { return m ? Media_FindStream(m, MEDIASTREAM_AUDIO) : nullptr; }

    fixtures::TempDir dir;
    tPREFS saved_;
    std::wstring path_;
};

TEST_F(AudioProxy, CompressedAudioGetsAProxyBesideTheMediaThatPlaysTheSameSamples)
{
    tMEDIA* m = Open();
    tMEDIASTREAM* s = Audio(m);
    ASSERT_NE(nullptr, s);
    EXPECT_TRUE(s->dwFlags & STREAMF_PROXYOPTIONAL) << "the reader decodes every read";
    EXPECT_FALSE(s->dwFlags & STREAMF_UNUSABLE) << "read from the file until its proxy is there";
    // Decoded before the build: afterwards s reads from the proxy, and the proxy would be compared
    // with itself.
    const std::vector<uint8_t> decoded = SamplesOf(s);
    ASSERT_FALSE(decoded.empty());

    ASSERT_EQ(NK_S_OK, Proxy_BuildForMedia(nullptr, m));
    const std::wstring proxy = path_ + L".nkap0";
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(proxy.c_str()));
    // One comparison for four flags: the proxy flag must be set and the other three clear.
    EXPECT_EQ(STREAMF_PROXY, s->dwFlags & (STREAMF_PROXY | STREAMF_UNUSABLE | STREAMF_FAILED | STREAMF_PROXYBUILDING));
    EXPECT_TRUE(SameSamples(decoded, SamplesOf(s)));
    // The file is a plain Wave64 file of 16-bit PCM: any reader of Wave64 reads the samples.
    HANDLE h = CreateFileW(proxy.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    GUID form = {};
    uint64_t size = 0;
    EXPECT_EQ(0, riff64_ReadFileID(h, &form, &size));
    EXPECT_TRUE(IsEqualGUID(form, NKRIFF64_ID_WAVE));
    LARGE_INTEGER bytes = {};
    GetFileSizeEx(h, &bytes);
    EXPECT_EQ(static_cast<uint64_t>(bytes.QuadPart), size) << "the header counts the validation chunk";
    CloseHandle(h);
    Media_Destroy(m);

    // Opened again, the proxy is attached as it is, without being written again.
    const FILETIME written = WriteTime(proxy);
    m = Open();
    s = Audio(m);
    ASSERT_EQ(NK_S_OK, Proxy_BuildForMedia(nullptr, m));
    EXPECT_TRUE(s->dwFlags & STREAMF_PROXY);
    // An unchanged write time tells an attached proxy from one built again with the same samples.
    EXPECT_TRUE(SameTime(written, WriteTime(proxy)));
    EXPECT_TRUE(SameSamples(decoded, SamplesOf(s)));
    // Closing and reopening the media reopens its proxy too.
    ASSERT_EQ(NK_S_OK, Media_CloseFile(m, 1));
    // s is used again without a new lookup, so the stream record has to outlive the close and the
    // reopening.
    ASSERT_EQ(NK_S_OK, Media_Reopen(m, 0));
    EXPECT_TRUE(s->dwFlags & STREAMF_PROXY);
    EXPECT_TRUE(SameSamples(decoded, SamplesOf(s)));
    Media_Destroy(m);
}

// The cases run in order on one proxy file: each spoils what the build before it left, and ends
// with a proxy that holds again for the next case.
TEST_F(AudioProxy, AChangedMediaFileOrAForeignValidationIsBuiltOver)
{
    tMEDIA* m = Open();
    ASSERT_EQ(NK_S_OK, Proxy_BuildForMedia(nullptr, m));
    Media_Destroy(m);
    const std::wstring proxy = path_ + L".nkap0";
    wchar_t found[MAX_PATH];

    struct tCASE {
        const char* what;
        NKRESULT check;   // Proxy_Check after the change
        std::function<void()> change;
    } cases[] = {
        {"the media file was written again", NK_S_FALSE,
         [&] {
             FILETIME later = WriteTime(path_);
             // One step of the high half is 2^32 units of 100 ns, about 429 seconds, far more than
             // a file system rounds a time by. The contents stay as they were.
             later.dwHighDateTime += 1;
             HANDLE h = CreateFileW(path_.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                    nullptr);
             SetFileTime(h, nullptr, nullptr, &later);
             CloseHandle(h);
         }},
        {"a validation of version 2", NK_E_FORMATCONFLICT,
         [&] {
             std::vector<uint8_t> bytes = fixtures::ReadBytes(proxy);
             uint32_t two = 2;
             memcpy(&bytes[bytes.size() - 24], &two, 4);   // the record, then 4 bytes of padding
             fixtures::WriteBytes(proxy, bytes);
         }},
        {"no validation chunk", NK_E_NOTFOUND,
         [&] {
             std::vector<uint8_t> bytes = fixtures::ReadBytes(proxy);
             // The whole chunk goes: 24 bytes of Wave64 chunk header (a GUID and a 64-bit size),
             // the 20-byte record and its 4 bytes of padding.
             bytes.resize(bytes.size() - 48);
             const uint64_t size = bytes.size();
             // The file's total size stands after the 16-byte GUID at its start. It is set to the
             // new length so that the missing chunk is the one thing wrong with the file.
             memcpy(&bytes[16], &size, 8);
             fixtures::WriteBytes(proxy, bytes);
         }},
        {"not a Wave64 file", NK_E_FORMATCONFLICT,
         [&] { fixtures::WriteBytes(proxy, std::vector<uint8_t>(200, 0x41)); }},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        m = Open();
        tMEDIASTREAM* s = Audio(m);
        // Checked before the build, which would replace the spoiled proxy and hide the reason it
        // was refused.
        EXPECT_EQ(c.check, Proxy_Check(found, s, 0, m));
        const std::vector<uint8_t> decoded = SamplesOf(s);
        ASSERT_EQ(NK_S_OK, Proxy_BuildForMedia(nullptr, m));
        EXPECT_TRUE(s->dwFlags & STREAMF_PROXY);
        EXPECT_TRUE(SameSamples(decoded, SamplesOf(s)));
        EXPECT_EQ(NK_S_OK, Proxy_Check(found, s, 0, m)) << "built over";
        // The media lets go of its files before the next case writes to them.
        Media_Destroy(m);
    }
}

TEST_F(AudioProxy, AFolderThatCannotTakeTheProxySendsItToTheTemporaryFolder)
{
    // Something that is no file stands where the proxy would go.
    ASSERT_TRUE(CreateDirectoryW((path_ + L".nkap0").c_str(), nullptr));
    tMEDIA* m = Open();
    tMEDIASTREAM* s = Audio(m);
    // Without a temporary folder nothing can be written: the stream plays from its own file.
    EXPECT_TRUE(NK_FAILED(Proxy_BuildForMedia(nullptr, m)));
    // A failed build leaves the stream usable: it has no proxy, and it is not marked unusable
    // either.
    EXPECT_EQ(0u, s->dwFlags & (STREAMF_PROXY | STREAMF_UNUSABLE));
    Media_Destroy(m);

    const std::wstring temp = dir.Path(L"temp");
    ASSERT_TRUE(CreateDirectoryW(temp.c_str(), nullptr));
    // From here on there is a second place to write to. The directory still blocks the first, so
    // success means that the temporary folder was used.
    wcscpy(g_Prefs.tempFolder, temp.c_str());
    m = Open();
    s = Audio(m);
    ASSERT_EQ(NK_S_OK, Proxy_BuildForMedia(nullptr, m));
    EXPECT_TRUE(s->dwFlags & STREAMF_PROXY);
    wchar_t found[MAX_PATH];
    EXPECT_EQ(NK_S_OK, Proxy_Check(found, s, 0, m));
    EXPECT_EQ(temp + L"\\interview.avi.nkap0", std::wstring(found)) << "found there on the next check";
    Media_Destroy(m);
    // Deleted after Media_Destroy, since the media reads from this file while the proxy is
    // attached.
    DeleteFileW(found);
    RemoveDirectoryW((path_ + L".nkap0").c_str());
}

TEST_F(AudioProxy, WithProxiesOffNothingIsBuiltAndTheFileIsRead)
{
    // Turned off before the media is opened, because the stream's flags are checked straight after
    // the opening.
    g_Prefs.createAudioProxyFiles = 0;
    tMEDIA* m = Open();
    tMEDIASTREAM* s = Audio(m);
    ASSERT_NE(nullptr, s);
    EXPECT_FALSE(s->dwFlags & STREAMF_UNUSABLE);
    // Having nothing to build counts as success, so the result alone does not say that a proxy
    // exists; the flag and the missing file do.
    EXPECT_EQ(NK_S_OK, Proxy_BuildForMedia(nullptr, m));
    EXPECT_FALSE(s->dwFlags & STREAMF_PROXY);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((path_ + L".nkap0").c_str()));
    EXPECT_FALSE(SamplesOf(s).empty());
    Media_Destroy(m);
}

} // namespace
