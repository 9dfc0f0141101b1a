// Downloading media from the online media service against a small service on this machine: the
// list keeps only plain file names, a file arrives whole under a name no file has, and a failing
// service (an error, a reset, a hang, a body cut short) fails once and leaves nothing behind.
#include "render/media_server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/media_fixtures.h"
#include "nkerror.h"
#include "render/net_media.h"
#include "render/publish.h"
#include "render/render.h"

namespace {

using fixtures::CMediaServer;

// Fields not set here stay zero. The short timeout bounds how long the tests wait on a service
// that never answers, and the account and key are the values the list test looks for in the
// request headers.
tPUBLISHSETTINGS Settings(const std::wstring& address)
{
    tPUBLISHSETTINGS s = {};
    wcscpy(s.address, address.c_str());
    wcscpy(s.account, L"family");
    wcscpy(s.key, L"k3y-Secret-77");
    s.timeoutMs = 1500;
    return s;
}

// The bytes run 3, 10, 17 and so on, and repeat only after 256 because 7 is odd. Data shifted by
// fewer than 256 bytes therefore no longer compares equal.
std::string Bytes(size_t n)
{
    std::string b(n, '\0');
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<char>(i * 7 + 3);
    return b;
}

std::string ReadAll(const std::wstring& path)
{
    const std::vector<uint8_t> b = fixtures::ReadBytes(path);
    return std::string(b.begin(), b.end());
}

TEST(NetMedia, TheListKeepsOnlyPlainFileNames)
{
    CMediaServer server(CMediaServer::Mode::Ok);
    // Two of these entries survive. The others hold a slash, a backslash or a drive colon, are the
    // parent folder or empty, or end in a dot, which Windows drops from file names. A carriage
    // return before the line end is not part of the name, and a space inside a name is allowed.
    server.SetList("clip.wav\r\nsub/../evil.wav\n..\nC:boot.ini\n..\\up.avi\nname.\n\nsong two.avi\n");
    const tPUBLISHSETTINGS s = Settings(server.Address());
    std::vector<std::wstring> names;
    ASSERT_EQ(NK_S_OK, NetMedia_List(&s, &names));
    EXPECT_EQ((std::vector<std::wstring>{L"clip.wav", L"song two.avi"}), names);
    const std::vector<std::string> heads = server.Heads();
    ASSERT_EQ(1u, heads.size());
    // Position 0 means the request starts with this line, so the list is asked of the media folder
    // itself.
    EXPECT_EQ(0u, heads[0].find("GET /service/media/ HTTP/1.1")) << heads[0];
    EXPECT_NE(std::string::npos, heads[0].find("Authorization: Bearer k3y-Secret-77"));
    EXPECT_NE(std::string::npos, heads[0].find("X-Account: family"));
}

TEST(NetMedia, AFileArrivesWholeUnderAFreeName)
{
    CMediaServer server(CMediaServer::Mode::Ok);
    const std::string bytes = Bytes(300000);
    // The service knows the file by its escaped name, while the client is given the plain one and
    // has to turn the space into %20 itself.
    server.AddFile("song%20two.avi", bytes);
    const tPUBLISHSETTINGS s = Settings(server.Address());
    fixtures::TempDir dir;
    // A file of the user's with that name stays as it is.
    fixtures::WriteBytes(dir.Path(L"song two.avi"), {1, 2, 3});
    // The number goes before the extension, so the file keeps its type.
    const std::wstring path = NetMedia_FreePath(dir.Root(), L"song two.avi");
    EXPECT_EQ(dir.Path(L"song two (2).avi"), path);
    ASSERT_EQ(NK_S_OK, NetMedia_Fetch(&s, L"song two.avi", path.c_str(), nullptr, nullptr, nullptr));
    EXPECT_TRUE(bytes == ReadAll(path)) << "every byte, in order";
    EXPECT_EQ(3u, fixtures::ReadBytes(dir.Path(L"song two.avi")).size());
    EXPECT_EQ(2u, fixtures::ListFolder(dir.Root()).size()) << "no temporary file left";
    // The name is checked even though the target path is harmless, so a caller cannot get round
    // the rule the list applies.
    EXPECT_EQ(static_cast<NKRESULT>(NK_E_INVALIDARG),
              NetMedia_Fetch(&s, L"..\\escape.avi", dir.Path(L"x.avi").c_str(), nullptr, nullptr, nullptr));
}

TEST(NetMedia, AFailingServiceFailsOnceAndLeavesNothing)
{
    // A service that answers with an error gives NK_E_OPENFAILED. One that resets, stays silent or
    // ends the body early gives NK_E_NOINTERNET.
    struct {
        CMediaServer::Mode mode;
        NKRESULT want;
    } cases[] = {
        {CMediaServer::Mode::Error, NK_E_OPENFAILED},
        {CMediaServer::Mode::Reset, NK_E_NOINTERNET},
        {CMediaServer::Mode::Hang, NK_E_NOINTERNET},
        {CMediaServer::Mode::Cut, NK_E_NOINTERNET},
    };
    for (const auto& c : cases) {
        // The folder is declared outside the server's block, so it outlives the server and can
        // still be inspected once the connections are gone.
        fixtures::TempDir dir;
        {
            CMediaServer server(c.mode);
            server.AddFile("clip.wav", Bytes(200000));
            server.SetList("clip.wav\nsong.avi\nmore.avi\n");
            const tPUBLISHSETTINGS s = Settings(server.Address());
            // Clearing the details first makes the count below belong to this one fetch; a second
            // attempt that also failed could add another line.
            NkErrorHandler_DetailsInit();
            EXPECT_EQ(c.want, NetMedia_Fetch(&s, L"clip.wav", dir.Path(L"clip.wav").c_str(), nullptr, nullptr, nullptr))
                << static_cast<int>(c.mode);
            EXPECT_EQ(1, NkErrorHandler_DetailsGetCount()) << "one line says why";
            NkErrorHandler_DetailsInit();
            EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(dir.Path(L"clip.wav").c_str()));
            std::vector<std::wstring> names;
            EXPECT_EQ(c.want, NetMedia_List(&s, &names)) << static_cast<int>(c.mode);
            // A list cut short must not hand over the names that did arrive.
            EXPECT_TRUE(names.empty());
            NkErrorHandler_DetailsInit();
        }
        // A download left behind on a silent service goes once the service lets it go.
        const DWORD start = GetTickCount();
        // Polling ends as soon as the folder is empty and gives up after 20 seconds. The unsigned
        // subtraction stays right when the tick count wraps.
        while (!fixtures::ListFolder(dir.Root()).empty() && GetTickCount() - start < 20000)
            Sleep(20);
        EXPECT_TRUE(fixtures::ListFolder(dir.Root()).empty()) << static_cast<int>(c.mode);
    }
    tPUBLISHSETTINGS bad = Settings(L"ftp://example/");
    std::vector<std::wstring> names;
    EXPECT_EQ(static_cast<NKRESULT>(NK_E_INVALIDARG), NetMedia_List(&bad, &names));
    NkErrorHandler_DetailsInit();
}

// The callback captures nothing and reports through these two globals, so the test resets them
// before use.
std::vector<std::wstring> g_Done;
int g_DoneCalls = 0;

TEST(NetMedia, ADownloadIsAllOrNothing)
{
    fixtures::TempDir dir;
    g_Done.clear();
    g_DoneCalls = 0;
    auto done = [](const std::vector<std::wstring>& paths) {
        g_Done = paths;
        ++g_DoneCalls;
    };
    {
        CMediaServer server(CMediaServer::Mode::Ok);
        server.AddFile("a.wav", Bytes(1000));
        server.AddFile("b.wav", Bytes(2000));
        const tPUBLISHSETTINGS s = Settings(server.Address());
        ASSERT_EQ(NK_S_OK, NetMedia_QueueDownload(&s, {L"a.wav", L"b.wav"}, dir.Root(), done));
        // The count is read straight after the call, so the callback must have run by the time it
        // returns, once for the whole batch and not once per file.
        EXPECT_EQ(1, g_DoneCalls);
        EXPECT_EQ((std::vector<std::wstring>{dir.Path(L"a.wav"), dir.Path(L"b.wav")}), g_Done);
        EXPECT_EQ(2000u, fixtures::ReadBytes(dir.Path(L"b.wav")).size());
    }
    {
        // The second file fails: the first of the batch goes again, earlier files stay.
        CMediaServer server(CMediaServer::Mode::Error);
        // Only b.wav fails, so a.wav has already arrived when the batch breaks off and there is
        // something to take back.
        server.FailOnly("b.wav");
        server.AddFile("a.wav", Bytes(1000));
        const tPUBLISHSETTINGS s = Settings(server.Address());
        NkErrorHandler_DetailsInit();
        EXPECT_EQ(static_cast<NKRESULT>(NK_E_OPENFAILED),
                  NetMedia_QueueDownload(&s, {L"a.wav", L"b.wav"}, dir.Root(), done));
        NkErrorHandler_DetailsInit();
        // The count is still 1 from the first block, which shows the failed batch never reached
        // the callback.
        EXPECT_EQ(1, g_DoneCalls) << "nothing is opened";
        // These are the two files of the first batch. The folder is shared by both blocks, so a
        // leftover second copy of a.wav would show up as an extra entry.
        EXPECT_EQ((std::vector<std::wstring>{L"a.wav", L"b.wav"}), fixtures::ListFolder(dir.Root()));
    }
}

} // namespace
