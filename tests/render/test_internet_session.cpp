// The exported Internet session: its five functions found by name, a page of a local server read
// through it with the caller's user agent, an address nobody answers refused, and closing twice
// harmless.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include "render/loopback_socket.h"
#include <wininet.h>

#include <string>
#include <thread>

#include "render/render.h"

namespace {

// A server on this machine that answers each request with one fixed page and keeps what it was sent.
class CLocalServer {
public:
    CLocalServer()
    {
        // The listener has to exist before the thread starts, because Serve calls accept on it at
        // once. The chosen port comes back in m_port for the test's address.
        m_listen = Loopback_Listen(&m_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~CLocalServer()
    {
        // Closing the listener makes the waiting accept fail, which is the way out of Serve.
        // Joining first would wait forever, and WSACleanup comes last because the thread uses
        // sockets until it ends.
        closesocket(m_listen);
        m_thread.join();
        WSACleanup();
    }
    int Port() const { return m_port; }
    // Call this after the reply has been read: Serve stores the request before it sends the
    // answer.
    std::string Request() const { return m_request; }

private:
    void Serve()
    {
        for (;;) {
            SOCKET s = accept(m_listen, nullptr, nullptr);
            if (s == INVALID_SOCKET)
                return;
            std::string got;
            char buffer[2048];
            // The headers may arrive in pieces, so they are gathered until the blank line that
            // ends them; a closed or failed connection ends the loop with what came so far.
            while (got.find("\r\n\r\n") == std::string::npos) {
                const int n = recv(s, buffer, sizeof(buffer), 0);
                if (n <= 0)
                    break;
                got.append(buffer, static_cast<size_t>(n));
            }
            m_request = got;
            const char reply[] = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n"
                                 "Connection: close\r\n\r\nhello";
            // One less than sizeof keeps the array's closing null out of the reply, so the body is
            // the 5 bytes that Content-Length announces.
            send(s, reply, sizeof(reply) - 1, 0);
            shutdown(s, SD_SEND);
            closesocket(s);
        }
    }
    SOCKET m_listen = INVALID_SOCKET;
    int m_port = 0;
    std::string m_request;
    std::thread m_thread;
};

// A port nothing listens on.
int ClosedPort()
{
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // The port stays 0, so bind picks a free one and getsockname reads it back. The socket never
    // listens.
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    int size = sizeof(a);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &size);
    closesocket(s);
    WSACleanup();
    return ntohs(a.sin_port);
}

} // namespace

TEST(InternetSession, TheFiveFunctionsAreExportedByName)
{
    HMODULE self = GetModuleHandleW(nullptr);
    for (const char* name : {"INet_Create", "INet_Destroy", "INet_OpenURL", "INet_CloseURL", "INet_CloseHandle"})
        EXPECT_NE(nullptr, reinterpret_cast<void*>(GetProcAddress(self, name))) << name;
}

TEST(InternetSession, APageOpensWithTheCallersAgentAndClosesTwiceHarmlessly)
{
    CLocalServer server;
    inetsession_tag session;
    // A fill other than zero lets the check on reserved[0] tell a cleared record from an untouched
    // one.
    memset(&session, 0xCD, sizeof(session));
    ASSERT_EQ(NK_S_OK, INet_Create(&session, L"Companion/2.1"));
    EXPECT_STREQ(L"Companion/2.1", session.szAgent);
    EXPECT_EQ(0, session.reserved[0]) << "the record is cleared";
    ASSERT_NE(nullptr, session.hSession);
    void* url = nullptr;
    const std::wstring address = L"http://127.0.0.1:" + std::to_wstring(server.Port()) + L"/notes/today";
    // The flags keep WinINet's cache out of it, so the request really reaches the server and can
    // be examined.
    ASSERT_EQ(NK_S_OK, INet_OpenURL(&session, &url, address.c_str(), INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE));
    ASSERT_NE(nullptr, url);
    char body[64] = {};
    DWORD read = 0;
    EXPECT_TRUE(InternetReadFile(static_cast<HINTERNET>(url), body, sizeof(body) - 1, &read));
    EXPECT_STREQ("hello", body);
    EXPECT_EQ(0, INet_CloseURL(url));
    const std::string request = server.Request();
    EXPECT_EQ(0u, request.find("GET /notes/today HTTP/1.1")) << request;
    EXPECT_NE(std::string::npos, request.find("User-Agent: Companion/2.1")) << request;
    EXPECT_EQ(0, INet_Destroy(&session));
    EXPECT_EQ(nullptr, session.hSession);
    EXPECT_EQ(0, INet_Destroy(&session)) << "closed already: nothing to do";
}

TEST(InternetSession, AnAddressNobodyAnswersIsRefused)
{
    inetsession_tag session;
    ASSERT_EQ(NK_S_OK, INet_Create(&session, std::wstring(300, L'a').c_str()));
    EXPECT_EQ(259u, wcslen(session.szAgent)) << "a long agent is cut to the record";
    // Starting from a pointer that is not null shows that a failed open resets it.
    void* url = reinterpret_cast<void*>(1);
    const std::wstring address = L"http://127.0.0.1:" + std::to_wstring(ClosedPort()) + L"/";
    EXPECT_EQ(NK_E_URLNOTOPENED, INet_OpenURL(&session, &url, address.c_str(), INTERNET_FLAG_RELOAD));
    EXPECT_EQ(nullptr, url);
    INet_Destroy(&session);
    EXPECT_EQ(NK_E_URLNOTOPENED, INet_OpenURL(&session, &url, address.c_str(), 0)) << "no session";
}
