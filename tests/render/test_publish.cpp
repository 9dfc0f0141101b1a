// Publishing against a server on this machine: the key is stored encrypted, an upload arrives whole
// with the account and key in its headers, and a server that refuses, resets or does not answer
// fails the upload with a clear result; File > Publish renders the project and sends it.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include "render/loopback_socket.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "model/app_state.h"
#include "nkerror.h"
#include "render/publish.h"
#include "render/render.h"
#include "render/render_fixture.h"

namespace {

// CUploadServer plays the service on a loopback port with a thread of its own, and Answer decides
// how it ends a request. A test starts one, puts its Address() into the settings, uploads from the
// test's thread and then looks at what arrived. Head and body are plain strings without a lock,
// filled before the reply goes out, so they are read only after the upload has returned. The
// settings tests go through the registry, which the fixture clears after each test.
enum class Answer { Ok, Error, Reset, Hang };

// Takes one upload at a time: reads the request and its body, then answers as told.
class CUploadServer {
public:
    explicit CUploadServer(Answer answer) : m_answer(answer)
    {
        // Fills in m_port, which Address() needs, and gives the thread a socket to accept on, so
        // it comes before the thread starts.
        m_listen = Loopback_Listen(&m_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~CUploadServer()
    {
        // The order matters: the flag ends a hanging answer, closing the listening socket ends a
        // waiting accept, and only then can the join return. WSACleanup waits for the join because
        // the thread uses sockets until its end.
        m_stop = true;
        closesocket(m_listen);
        m_thread.join();
        WSACleanup();
    }
    std::wstring Address() const { return L"http://127.0.0.1:" + std::to_wstring(m_port) + L"/service"; }
    std::string Head() const { return m_head; }
    std::string Body() const { return m_body; }
    int Requests() const { return m_requests; }

private:
    void Serve()
    {
        for (;;) {
            SOCKET s = accept(m_listen, nullptr, nullptr);
            if (s == INVALID_SOCKET)
                return;
            ++m_requests;
            std::string got;
            char buffer[65536];
            size_t end = std::string::npos;
            // TCP may deliver the head in pieces, so it reads on until the blank line. If the
            // client goes first, end stays npos and whatever came is kept as the head.
            while ((end = got.find("\r\n\r\n")) == std::string::npos) {
                const int n = recv(s, buffer, sizeof(buffer), 0);
                if (n <= 0)
                    break;
                got.append(buffer, static_cast<size_t>(n));
            }
            m_head = end == std::string::npos ? got : got.substr(0, end);
            if (m_answer == Answer::Reset) {
                // Closed at once: the client sees the connection go.
                linger l = {1, 0};
                // Lingering for zero seconds makes closesocket reset the connection instead of
                // closing it in order. The body has not been asked for yet.
                setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof(l));
                closesocket(s);
                continue;
            }
            size_t length = 0;
            const size_t at = m_head.find("Content-Length: ");
            // 16 is the length of "Content-Length: ", so the number is read from just after it.
            // Without the header the length stays 0 and no more is read.
            if (at != std::string::npos)
                length = static_cast<size_t>(atoll(m_head.c_str() + at + 16));
            // The last recv of the head may have brought the start of the body along; it begins
            // after the 4 characters of the blank line.
            std::string body = end == std::string::npos ? std::string() : got.substr(end + 4);
            while (body.size() < length) {
                const int n = recv(s, buffer, sizeof(buffer), 0);
                if (n <= 0)
                    break;
                body.append(buffer, static_cast<size_t>(n));
            }
            m_body = body;
            if (m_answer == Answer::Hang) {
                // Keeps the connection open and silent until the destructor sets m_stop. The
                // thread then returns, so a hanging server takes a single connection.
                while (!m_stop)
                    Sleep(20);
                closesocket(s);
                return;
            }
            const char* reply = m_answer == Answer::Ok
                                    ? "HTTP/1.1 201 Created\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
                                    : "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            send(s, reply, static_cast<int>(strlen(reply)), 0);
            // Ends the sending side after the reply, so the client sees the end of the stream
            // behind it.
            shutdown(s, SD_SEND);
            closesocket(s);
        }
    }
    Answer m_answer;
    SOCKET m_listen = INVALID_SOCKET;
    int m_port = 0;
    std::string m_head, m_body;
    std::atomic<int> m_requests{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Each test leaves no settings behind for the programs that run after it.
class Publish : public testing::Test {
protected:
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Tovin\\Publish"); }
};

tPUBLISHSETTINGS Settings(const std::wstring& address)
{
    tPUBLISHSETTINGS s = {};
    wcscpy(s.address, address.c_str());
    wcscpy(s.account, L"family");
    wcscpy(s.key, L"k3y-Secret-77");
    // Short, so that the hanging server costs a test little time.
    s.timeoutMs = 1500;
    return s;
}

TEST_F(Publish, TheKeyIsStoredEncryptedAndReadBack)
{
    const tPUBLISHSETTINGS s = Settings(L"http://127.0.0.1:1/service");
    ASSERT_TRUE(Publish_SaveSettings(&s));
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Tovin\\Publish", 0, KEY_READ, &key));
    std::vector<uint8_t> blob(4096);
    DWORD bytes = static_cast<DWORD>(blob.size()), type = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, L"Key", nullptr, &type, blob.data(), &bytes));
    RegCloseKey(key);
    EXPECT_EQ(static_cast<DWORD>(REG_BINARY), type);
    // The query replaced the buffer's size with the value's, so the search below covers just the
    // stored bytes.
    blob.resize(bytes);
    const std::wstring clear = L"k3y-Secret-77";
    const uint8_t* text = reinterpret_cast<const uint8_t*>(clear.c_str());
    // The 13 characters take 26 bytes as UTF-16, the form in which a plain copy would lie in the
    // value.
    EXPECT_EQ(blob.end(), std::search(blob.begin(), blob.end(), text, text + clear.size() * 2)) << "never in clear";
    tPUBLISHSETTINGS back;
    Publish_LoadSettings(&back);
    EXPECT_STREQ(s.address, back.address);
    EXPECT_STREQ(L"family", back.account);
    EXPECT_STREQ(L"k3y-Secret-77", back.key);
}

TEST_F(Publish, AnUploadArrivesWholeWithTheAccountAndKey)
{
    CUploadServer server(Answer::Ok);
    fixtures::TempDir dir;
    const std::wstring file = dir.Path(L"My Song.wav");
    std::vector<uint8_t> bytes(200000);
    // The pattern runs 0, 7, 14 and so on, wrapping at 256 (i = 37 gives 259, stored as 3), so
    // lost or shifted bytes show. The 200000 bytes exceed the server's 65536 byte buffer and need
    // several reads.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7);
    fixtures::WriteBytes(file, bytes);
    const tPUBLISHSETTINGS s = Settings(server.Address());
    int64_t last = 0;
    EXPECT_EQ(NK_S_OK, Publish_Upload(&s, file.c_str(), nullptr,
                                      [](void* data, int64_t done, int64_t) { *static_cast<int64_t*>(data) = done; },
                                      &last));
    EXPECT_EQ(200000, last);
    // Found at 0, so the request line opens the head; the space in the file's name travels as %20.
    EXPECT_EQ(0u, server.Head().find("PUT /service/media/My%20Song.wav HTTP/1.1")) << server.Head();
    EXPECT_NE(std::string::npos, server.Head().find("Authorization: Bearer k3y-Secret-77"));
    EXPECT_NE(std::string::npos, server.Head().find("X-Account: family"));
    EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == server.Body()) << "every byte, in order";
}

TEST_F(Publish, AServiceThatRefusesResetsOrHangsFailsTheUpload)
{
    fixtures::TempDir dir;
    const std::wstring file = dir.Path(L"clip.wav");
    fixtures::WriteBytes(file, std::vector<uint8_t>(50000, 1));
    struct {
        Answer answer;
        NKRESULT want;
    } cases[] = {
        {Answer::Error, NK_E_WRITEFAILED},
        {Answer::Reset, NK_E_NOINTERNET},
        {Answer::Hang, NK_E_NOINTERNET},
    };
    for (const auto& c : cases) {
        // A new server for each case, as its answer is fixed when it is made.
        CUploadServer server(c.answer);
        const tPUBLISHSETTINGS s = Settings(server.Address());
        // Emptied first, so the one line counted below comes from this upload.
        NkErrorHandler_DetailsInit();
        EXPECT_EQ(c.want, Publish_Upload(&s, file.c_str(), nullptr, nullptr, nullptr)) << static_cast<int>(c.answer);
        EXPECT_EQ(1, NkErrorHandler_DetailsGetCount()) << "one line says why";
        NkErrorHandler_DetailsInit();
    }
    // An address that is not one.
    tPUBLISHSETTINGS bad = Settings(L"not an address");
    EXPECT_EQ(NK_E_INVALIDARG, Publish_Upload(&bad, file.c_str(), nullptr, nullptr, nullptr));
    NkErrorHandler_DetailsInit();
}

TEST_F(Publish, PublishRendersTheProjectSendsItAndLeavesNoFile)
{
    CUploadServer server(Answer::Ok);
    const tPUBLISHSETTINGS s = Settings(server.Address());
    // Publish_Run is given no settings, so the server's address has to be stored before it runs.
    ASSERT_TRUE(Publish_SaveSettings(&s));
    fixtures::RenderProject rp(false);
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::vector<std::wstring> before = fixtures::ListFolder(temp);
    ASSERT_EQ(NK_S_OK, Publish_Run(nullptr, rp.project));
    // The name reads "Publish 0000.wav": %20 is the space and the four zeros follow it.
    EXPECT_NE(std::string::npos, server.Head().find("PUT /service/media/Publish%200000.wav")) << server.Head();
    const std::string body = server.Body();
    // 48000 frames of 4 bytes (16 bit stereo) are 192000 bytes, one second of sound; the file's
    // header makes the body larger.
    ASSERT_GT(body.size(), size_t(48000 * 4));
    EXPECT_EQ("RIFF", body.substr(0, 4));
    // Other programs make and delete their own files there meanwhile: of the render's, none is left.
    std::vector<std::wstring> left;
    for (const std::wstring& name : fixtures::ListFolder(temp))
        if (name.rfind(L"Publish ", 0) == 0 && std::find(before.begin(), before.end(), name) == before.end())
            left.push_back(name);
    EXPECT_EQ(std::vector<std::wstring>{}, left) << "the rendered file is deleted";
}

} // namespace
