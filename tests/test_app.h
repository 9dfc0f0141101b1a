// A framework application object attached for the length of a test, over the test program's own
// resources and a preference store of its own (deleted afterwards).
#pragma once

#include <windows.h>
#include <gtest/gtest.h>

#include "framework/nkapp.h"
#include "nkmetric.h"

class CTestApp {
public:
    explicit CTestApp(const wchar_t* storeName) : m_name(storeName)
    {
        m_saved = g_NkApp;
        m_info = new CNkAppInfo;
        m_info->m_strShortName = storeName;
        m_info->m_dwVersion = kVersion;
        m_app = new CNkApp;
        m_attached = CNkApp_Attach(m_app, GetModuleHandleW(nullptr), nullptr, m_info) == NK_S_OK;
        EXPECT_TRUE(m_attached);
    }
    ~CTestApp()
    {
        if (m_attached)
            CNkApp_Detach(m_app);
        delete m_app;
        delete m_info;
        g_NkApp = m_saved;
        NkMetric_DeleteStore(m_name, kVersion, nullptr);
    }
    CTestApp(const CTestApp&) = delete;
    CTestApp& operator=(const CTestApp&) = delete;
    CNkApp* App() const { return m_app; }

    static constexpr uint32_t kVersion = 0x5000086;

private:
    const wchar_t* m_name;
    CNkApp* m_saved = nullptr;
    CNkApp* m_app = nullptr;
    CNkAppInfo* m_info = nullptr;
    bool m_attached = false;
};
