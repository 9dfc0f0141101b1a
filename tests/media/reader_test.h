// A test of the file-format layer's readers: a manager of its own, a temporary folder, and files
// opened through the manager with the result the test expects.
#pragma once

#include "media_fixtures.h"
#include "nkfileio.h"

#include <gtest/gtest.h>

#include <string>

namespace fixtures {

class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(NkFileIO_CreateFileIOManagerKeyedEx2(reinterpret_cast<void**>(&manager), nullptr, 0, 0), S_OK);
    }
    void TearDown() override
    {
        if (manager)
            manager->Release();
    }
    INkFileReader* Open(const std::wstring& path, HRESULT expect = S_OK)
    {
        INkFileReader* r = nullptr;
        EXPECT_EQ(manager->OpenReader(path.c_str(), &r), expect) << std::hex;
        return r;
    }

    TempDir dir;
    INkFileIOManager* manager = nullptr;
};

} // namespace fixtures
