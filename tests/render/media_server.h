// A small media service on this machine's loopback address for the download tests: it lists its
// files at "/service/media/" and serves each at "/service/media/<escaped name>", or answers as a
// failing service would (an error, a reset, a hang, a body cut short).
#pragma once

#include "render/loopback_socket.h"

#include <windows.h>

#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fixtures {

class CMediaServer {
public:
    enum class Mode { Ok, Error, Reset, Hang, Cut };

    explicit CMediaServer(Mode mode) : m_mode(mode)
    {
        m_listen = Loopback_Listen(&m_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~CMediaServer()
    {
        m_stop = true;
        closesocket(m_listen);
        m_thread.join();
        WSACleanup();
    }
    std::wstring Address() const { return L"http://127.0.0.1:" + std::to_wstring(m_port) + L"/service"; }
    // The list's text as served, and the files by their escaped names.
    void SetList(const std::string& text) { m_list = text; }
    void AddFile(const std::string& escaped, const std::string& bytes) { m_files[escaped] = bytes; }
    // Files whose request fails as the mode says; the others are served (Ok for all by default).
    void FailOnly(const std::string& escaped) { m_failOnly = escaped; }
    std::vector<std::string> Heads()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_heads;
    }

private:
    void Reply(SOCKET s, const std::string& status, const std::string& body, size_t claimed)
    {
        const std::string head = "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(claimed) +
                                 "\r\nConnection: close\r\n\r\n";
        send(s, head.data(), static_cast<int>(head.size()), 0);
        if (!body.empty())
            send(s, body.data(), static_cast<int>(body.size()), 0);
        shutdown(s, SD_SEND);
    }
    void Serve()
    {
        for (;;) {
            SOCKET s = accept(m_listen, nullptr, nullptr);
            if (s == INVALID_SOCKET)
                return;
            std::string got;
            char buffer[8192];
            while (got.find("\r\n\r\n") == std::string::npos) {
                const int n = recv(s, buffer, sizeof(buffer), 0);
                if (n <= 0)
                    break;
                got.append(buffer, static_cast<size_t>(n));
            }
            {
                std::lock_guard<std::mutex> lock(m_lock);
                m_heads.push_back(got.substr(0, got.find("\r\n\r\n")));
            }
            const size_t sp = got.find(' '), sp2 = got.find(' ', sp + 1);
            const std::string target = sp == std::string::npos || sp2 == std::string::npos ? "" : got.substr(sp + 1, sp2 - sp - 1);
            const std::string prefix = "/service/media/";
            const std::string name = target.compare(0, prefix.size(), prefix) == 0 ? target.substr(prefix.size()) : "";
            const bool listing = target == prefix;
            const bool fails = m_mode != Mode::Ok && (m_failOnly.empty() || m_failOnly == name);
            if (!fails) {
                if (listing)
                    Reply(s, "200 OK", m_list, m_list.size());
                else if (m_files.count(name))
                    Reply(s, "200 OK", m_files[name], m_files[name].size());
                else
                    Reply(s, "404 Not Found", "", 0);
            } else if (m_mode == Mode::Error) {
                Reply(s, "500 Internal Server Error", "", 0);
            } else if (m_mode == Mode::Reset) {
                linger l = {1, 0};
                setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof(l));
            } else if (m_mode == Mode::Cut) {
                // Half the body, then the connection goes.
                const std::string& bytes = listing ? m_list : m_files[name];
                Reply(s, "200 OK", bytes.substr(0, bytes.size() / 2), bytes.size());
            } else {
                while (!m_stop)
                    Sleep(20);
            }
            closesocket(s);
        }
    }
    Mode m_mode;
    SOCKET m_listen = INVALID_SOCKET;
    int m_port = 0;
    std::string m_list, m_failOnly;
    std::map<std::string, std::string> m_files;
    std::mutex m_lock;
    std::vector<std::string> m_heads;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace fixtures
