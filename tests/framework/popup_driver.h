// Drives a popup or a modal dialog while its own loop runs: a thread timer works through a list of
// steps, each done when it answers true (a step that answers false is tried again at the next tick,
// so it can wait for a window to appear or a state to be reached). A step may post real messages:
// keys, clicks, wheel turns. The driver gives up (and says so) after a generous limit, posting
// Esc and a close to what is open so that no loop waits for ever.
#pragma once

#include <windows.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

class CPopupDriver {
public:
    using Step = std::function<bool()>;

    CPopupDriver() { s_this = this; }
    ~CPopupDriver()
    {
        Stop();
        s_this = nullptr;
    }
    // Adds a step; its name is reported when the driver gives up on it.
    CPopupDriver& Then(const char* name, Step step)
    {
        m_steps.push_back({name, std::move(step)});
        return *this;
    }
    // Starts ticking; the steps run inside whatever loop runs next.
    void Start(UINT periodMs = 15)
    {
        m_next = 0;
        m_ticks = 0;
        m_gaveUp = false;
        m_timer = SetTimer(nullptr, 0, periodMs, Tick);
    }
    void Stop()
    {
        if (m_timer)
            KillTimer(nullptr, m_timer);
        m_timer = 0;
        MSG m;
        while (PeekMessageW(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) {
        }
    }
    bool Done() const { return m_next == m_steps.size(); }
    bool GaveUp() const { return m_gaveUp; }
    // Called at every tick once the driver gave up, to end what is still open.
    void OnGiveUp(std::function<void()> rescue) { m_rescue = std::move(rescue); }
    std::string Pending() const { return Done() ? std::string() : m_steps[m_next].name; }

private:
    struct tSTEP {
        const char* name;
        Step run;
    };
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
    {
        CPopupDriver* d = s_this;
        if (d && d->m_gaveUp && d->m_rescue)
            d->m_rescue();
        if (!d || d->Done())
            return;
        if (++d->m_ticks > kTickLimit) {
            ADD_FAILURE() << "the popup driver gave up at step \"" << d->m_steps[d->m_next].name << "\"";
            d->m_next = d->m_steps.size();
            d->m_gaveUp = true;
            if (HWND focus = GetFocus())
                PostMessageW(focus, WM_KEYDOWN, VK_ESCAPE, 0);
            return;
        }
        while (!d->Done() && d->m_steps[d->m_next].run())
            ++d->m_next;
    }
    static constexpr int kTickLimit = 1000;
    static inline CPopupDriver* s_this = nullptr;
    std::vector<tSTEP> m_steps;
    size_t m_next = 0;
    bool m_gaveUp = false;
    std::function<void()> m_rescue;
    int m_ticks = 0;
    UINT_PTR m_timer = 0;
};
