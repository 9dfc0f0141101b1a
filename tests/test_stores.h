// Every test program keeps what it stores in stores of its own (tests/test_stores.cpp).
#pragma once

#include <string>

// The key of the real HKEY_CURRENT_USER that stands for HKEY_CURRENT_USER in this program (and in
// the programs it starts: TOVIN_TEST_USERKEY names it to them), e.g. "Software\Tovin Test Stores\1a-2b".
const std::wstring& TestStores_UserKey();
// The program's own folder, holding its Temp, Documents, Music and application data folders.
const std::wstring& TestStores_Folder();
// Opens (making it if need be) a key of the system's own user hive, which this program's key stands
// in for: for settings read beneath the registry functions (the loader's DLL overrides). The caller
// closes it; nullptr when it cannot be had.
struct HKEY__;
HKEY__* TestStores_CreateSystemUserKey(const wchar_t* subkey);
