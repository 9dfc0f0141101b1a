// The kernel's FX package store: a package saved with a new id is found again by id and by the
// enumerator with its name, kind and bytes; replacing keeps the id; renaming and deleting reach
// every reader; unknown ids and bad arguments fail without touching what is stored.
#include <gtest/gtest.h>

#include <objbase.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "nkfxpackage.h"
#include "result.h"

namespace {

// Collects what the store writes for a package in a memory stream and returns it as bytes. The
// store's own result goes out through hr, so a caller can tell a failed load from a package
// without bytes.
std::vector<uint8_t> Load(const tFXPACKAGEINFO& info, HRESULT* hr)
{
    IStream* s = nullptr;
    // TRUE ties the memory block to the stream, so the Release below frees both.
    EXPECT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &s));
    *hr = FXPackage_LoadPackageData(s, &info);
    STATSTG st = {};
    // STATFLAG_NONAME keeps Stat from allocating a name that would have to be freed here; only the
    // size is wanted.
    s->Stat(&st, STATFLAG_NONAME);
    std::vector<uint8_t> out(static_cast<size_t>(st.cbSize.QuadPart));
    LARGE_INTEGER zero = {};
    // Writing leaves the stream's position behind the last byte, so without this seek the read
    // would get nothing.
    s->Seek(zero, STREAM_SEEK_SET, nullptr);
    ULONG got = 0;
    if (!out.empty())
        s->Read(out.data(), static_cast<ULONG>(out.size()), &got);
    s->Release();
    return out;
}

HRESULT Info(const GUID& id, tFXPACKAGEINFO* out)
{
    // The lookup takes the id as four 32-bit words in memory order. The id named unknown below
    // becomes 0x12345678, 0x00020001, 0x06050403 and 0x0A090807.
    uint32_t w[4];
    std::memcpy(w, &id, 16);
    return FXPackage_GetPackageInfo(w[0], w[1], w[2], w[3], out);
}

// The enumerated packages with this name prefix (other tests of the run may store their own).
std::vector<tFXPACKAGEINFO> Listed(const wchar_t* prefix)
{
    std::vector<tFXPACKAGEINFO> out;
    INkFXPackageEnum* e = nullptr;
    EXPECT_EQ(S_OK, FXPackage_CreateEnumerator(&e));
    if (!e)
        return out;
    tFXPACKAGEINFO item;
    // Any result but S_OK ends the walk. Matches keep the enumerator's order, which the listing
    // test checks.
    while (e->Next(1, &item, nullptr) == S_OK)
        if (std::wcsncmp(item.szName, prefix, std::wcslen(prefix)) == 0)
            out.push_back(item);
    e->Release();
    return out;
}

class FxPackageStoreTest : public ::testing::Test {
protected:
    void SetUp() override { CoInitialize(nullptr); }
    void TearDown() override
    {
        // Listed has copied the matches and released its enumerator before the first delete, so no
        // package vanishes during a walk. The clean-up finds only names beginning with "kstore ",
        // so every package a test stores needs that prefix, and it must run before CoUninitialize.
        for (const tFXPACKAGEINFO& p : Listed(L"kstore "))
            FXPackage_DeletePackage(&p.clsid);
        CoUninitialize();
    }

    // The id stays all zero, which has the store treat the package as new and write the id it
    // chose back into the struct on saving.
    static tFXPACKAGEINFO Make(const wchar_t* name, int32_t kind)
    {
        tFXPACKAGEINFO info = {};
        std::wcscpy(info.szName, name);
        info.nKind = kind;
        info.nCompatibility = NKFXPKG_COMPAT_VIDEO;
        return info;
    }
};

TEST_F(FxPackageStoreTest, SavedPackagesAreFoundByIdAndListedByName)
{
    tFXPACKAGEINFO b = Make(L"kstore b", NKFXPKG_TRANSITION), a = Make(L"kstore a", NKFXPKG_VIDEOFX);
    const uint8_t bytesA[] = {1, 0, 0, 0, 2, 0, 0, 0, 9, 8, 7};
    ASSERT_EQ(S_OK, FXPackage_SavePackageData(bytesA, sizeof(bytesA), &a, L".nkv"));
    ASSERT_EQ(S_OK, FXPackage_SavePackageData(bytesA, 4, &b, L".nkv"));
    EXPECT_NE(a.clsid, GUID{}) << "a new package gets its id";
    EXPECT_NE(a.clsid, b.clsid);

    tFXPACKAGEINFO found = {};
    ASSERT_EQ(S_OK, Info(a.clsid, &found));
    EXPECT_STREQ(L"kstore a", found.szName);
    EXPECT_EQ(NKFXPKG_VIDEOFX, found.nKind);
    EXPECT_EQ(NKFXPKG_COMPAT_VIDEO, found.nCompatibility);
    HRESULT hr = E_FAIL;
    EXPECT_EQ(std::vector<uint8_t>(bytesA, bytesA + sizeof(bytesA)), Load(a, &hr));
    EXPECT_EQ(S_OK, hr);

    const std::vector<tFXPACKAGEINFO> listed = Listed(L"kstore ");
    // An assertion rather than an expectation, because the next lines index both entries.
    ASSERT_EQ(2u, listed.size());
    EXPECT_STREQ(L"kstore a", listed[0].szName) << "listed by name";
    EXPECT_EQ(NKFXPKG_TRANSITION, listed[1].nKind);

    // Replacing under the same id: new bytes and name, and kind 0 keeps the stored kind.
    tFXPACKAGEINFO again = a;
    std::wcscpy(again.szName, L"kstore c");
    again.nKind = 0;
    const uint8_t bytesB[] = {5, 5};
    ASSERT_EQ(S_OK, FXPackage_SavePackageData(bytesB, 2, &again, L".nkv"));
    EXPECT_EQ(a.clsid, again.clsid);
    ASSERT_EQ(S_OK, Info(a.clsid, &found));
    EXPECT_STREQ(L"kstore c", found.szName);
    EXPECT_EQ(NKFXPKG_VIDEOFX, found.nKind);
    // The struct a still carries the old name, so getting the two new bytes through it shows that
    // loading goes by id.
    EXPECT_EQ(std::vector<uint8_t>(bytesB, bytesB + 2), Load(a, &hr));

    ASSERT_EQ(S_OK, FXPackage_RenamePackage(&b.clsid, L"kstore d"));
    ASSERT_EQ(S_OK, Info(b.clsid, &found));
    EXPECT_STREQ(L"kstore d", found.szName);

    ASSERT_EQ(S_OK, FXPackage_DeletePackage(&a.clsid));
    EXPECT_EQ(NKFXPKG_E_NOTFOUND, Info(a.clsid, &found));
    EXPECT_TRUE(Load(a, &hr).empty());
    EXPECT_EQ(NKFXPKG_E_NOTFOUND, hr);
    // Only b is left, now called "kstore d", which the prefix still matches.
    EXPECT_EQ(1u, Listed(L"kstore ").size());
}

TEST_F(FxPackageStoreTest, BadCallsFailAndChangeNothing)
{
    tFXPACKAGEINFO p = Make(L"kstore keep", NKFXPKG_VIDEOFX);
    const uint8_t bytes[] = {1, 2, 3};
    ASSERT_EQ(S_OK, FXPackage_SavePackageData(bytes, 3, &p, L".nkv"));
    const GUID unknown = {0x12345678, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};
    tFXPACKAGEINFO none = Make(L"", NKFXPKG_VIDEOFX);
    std::wstring tooLong(300, L'x');
    tFXPACKAGEINFO ghost = p;
    ghost.clsid = unknown;
    // The calls run while this array is being initialised, in the order written; the loop below
    // only compares results. Nothing may be put between them that relies on an earlier row having
    // been checked.
    struct Case {
        const char* what;
        HRESULT got;
        HRESULT want;
    } cases[] = {
        {"empty name", FXPackage_SavePackageData(bytes, 3, &none, L".nkv"), E_INVALIDARG},
        {"no bytes", FXPackage_SavePackageData(nullptr, 3, &p, L".nkv"), E_POINTER},
        {"rename to nothing", FXPackage_RenamePackage(&p.clsid, L""), E_INVALIDARG},
        {"rename too long", FXPackage_RenamePackage(&p.clsid, tooLong.c_str()), E_INVALIDARG},
        {"rename unknown", FXPackage_RenamePackage(&unknown, L"x"), NKFXPKG_E_NOTFOUND},
        {"delete unknown", FXPackage_DeletePackage(&unknown), NKFXPKG_E_NOTFOUND},
        {"info of unknown", Info(unknown, &none), NKFXPKG_E_NOTFOUND},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.want, c.got) << c.what;
    HRESULT hr = S_OK;
    Load(ghost, &hr);
    EXPECT_EQ(NKFXPKG_E_NOTFOUND, hr);
    tFXPACKAGEINFO found = {};
    // Read back after all the failures: the name and the three bytes must be those of the first
    // save.
    ASSERT_EQ(S_OK, Info(p.clsid, &found));
    EXPECT_STREQ(L"kstore keep", found.szName);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 3), Load(p, &hr));
}

} // namespace
