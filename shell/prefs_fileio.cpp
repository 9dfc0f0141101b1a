// The fourteen file-format switches of the record live in the file-I/O manager's own settings: they
// are read from it at start-up and written back to it whenever the record changes them.
#include "include/prefs.h"

#include <stddef.h>

#include "nkfileio.h"
#include "shell/app.h"

namespace {

struct tFILEIOSETTING {
    size_t position;     // the field in the record
    int32_t setting;     // the manager's number
    int32_t fallback;    // what an unset setting reads as
};

// 10467 is not read: it starts every run at 0 and is written as 0.
const tFILEIOSETTING kFileIOSettings[] = {
    {offsetof(tPREFS, renderWave64), 10002, 0},
    {offsetof(tPREFS, ignoreThirdPartyDv), 10003, 1},
    {offsetof(tPREFS, strictAvi2), 10004, 0},
    {offsetof(tPREFS, fileIoReset), 10005, 0},
    {offsetof(tPREFS, loadFFPluginsFromAllHives), 10010, 0},
    {offsetof(tPREFS, writeEncodeStatisticsToTextFile), 10011, 0},
    {offsetof(tPREFS, writeEncodeLogToTextFile), 10027, 0},
    {offsetof(tPREFS, saveWMF9RenderProfileToTextFile), 10026, 0},
    {offsetof(tPREFS, useMicrosoftDv), 10012, 0},
    {offsetof(tPREFS, noMultiprocessorAvi), 10013, 0},
    {offsetof(tPREFS, refreshFileioPluginCache), 10015, 0},
    {offsetof(tPREFS, useWMF9ReaderInPreferenceToWMF8), 10016, 1},
    {offsetof(tPREFS, ignoreFactChunkInCompressedWav), 10022, 1},
    {offsetof(tPREFS, allowPulldownRemoval), 10024, 1},
};
const int32_t kResetSetting = 10005;

uint32_t& FieldOf(tPREFS* prefs, const tFILEIOSETTING& s)
{
    return *reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(prefs) + s.position);
}

HRESULT GetSettingsOf(INkFileIOManager* manager, INkFileIOSettings** settings)
{
    *settings = nullptr;
    if (!manager)
        return E_NOINTERFACE;
    return manager->QueryInterface(IID_INkFileIOSettings, reinterpret_cast<void**>(settings));
}

HRESULT GetSettings(INkFileIOSettings** settings)
{
    return GetSettingsOf(g_FileIOManager, settings);
}

const int kSwitches = sizeof(kFileIOSettings) / sizeof(kFileIOSettings[0]);
static_assert(kSwitches == sizeof(tFILEIOSWITCHES::value) / sizeof(int32_t), "one slot per switch");

} // namespace

void Prefs_ReadFileIOSwitches(INkFileIOManager* manager, tFILEIOSWITCHES* out)
{
    *out = {};
    INkFileIOSettings* settings = nullptr;
    if (FAILED(GetSettingsOf(manager, &settings)) || !settings)
        return;
    out->reached = true;
    for (int i = 0; i < kSwitches; ++i) {
        const tFILEIOSETTING& s = kFileIOSettings[i];
        int32_t value = s.fallback;
        const bool read = SUCCEEDED(settings->GetSetting(s.setting, s.fallback, &value));
        // A switch the manager keeps answers the same whatever default is asked with.
        int32_t other = value;
        const bool stored = read && SUCCEEDED(settings->GetSetting(s.setting, ~value, &other)) && other == value;
        const int32_t written = s.setting == kResetSetting ? 0 : value;
        out->value[i] = value;
        out->read[i] = read;
        out->kept[i] = stored && value == written;
    }
    settings->Release();
}

void Prefs_TakeFileIOSwitches(tPREFS* prefs, const tFILEIOSWITCHES* switches)
{
    INkFileIOSettings* settings = nullptr;
    if (!switches->reached || FAILED(GetSettings(&settings)) || !settings) {
        Prefs_PushFileIOSettings(prefs);
        return;
    }
    for (int i = 0; i < kSwitches; ++i)
        if (switches->read[i] && kFileIOSettings[i].setting != kResetSetting)
            FieldOf(prefs, kFileIOSettings[i]) = static_cast<uint32_t>(switches->value[i]);
    prefs->fileIoReset = 0;
    // Every switch is written back, except one the manager already keeps with the value it would be
    // given: each write goes to the registry, and start-up waits for them.
    for (int i = 0; i < kSwitches; ++i) {
        const tFILEIOSETTING& s = kFileIOSettings[i];
        if (!switches->kept[i])
            settings->SetSetting(s.setting, s.setting == kResetSetting ? 0 : static_cast<int32_t>(FieldOf(prefs, s)));
    }
    settings->Release();
}

void Prefs_PullFileIOSettings(tPREFS* prefs)
{
    tFILEIOSWITCHES switches;
    Prefs_ReadFileIOSwitches(g_FileIOManager, &switches);
    Prefs_TakeFileIOSwitches(prefs, &switches);
}

int32_t Prefs_PushFileIOSettings(tPREFS* prefs)
{
    INkFileIOSettings* settings = nullptr;
    HRESULT hr = GetSettings(&settings);
    if (FAILED(hr) || !settings)
        return FAILED(hr) ? hr : E_NOINTERFACE;
    for (const tFILEIOSETTING& s : kFileIOSettings)
        settings->SetSetting(s.setting, s.setting == kResetSetting ? 0 : static_cast<int32_t>(FieldOf(prefs, s)));
    settings->Release();
    return S_OK;
}
