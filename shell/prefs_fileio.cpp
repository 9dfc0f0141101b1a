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

HRESULT GetSettings(INkFileIOSettings** settings)
{
    *settings = nullptr;
    if (!g_FileIOManager)
        return E_NOINTERFACE;
    return g_FileIOManager->QueryInterface(IID_INkFileIOSettings, reinterpret_cast<void**>(settings));
}

} // namespace

void Prefs_PullFileIOSettings(tPREFS* prefs)
{
    INkFileIOSettings* settings = nullptr;
    if (FAILED(GetSettings(&settings)) || !settings) {
        Prefs_PushFileIOSettings(prefs);
        return;
    }
    // Every switch is written back, except one the manager already keeps with the value it would be
    // given: each write goes to the registry, and start-up waits for them.
    bool kept[sizeof(kFileIOSettings) / sizeof(kFileIOSettings[0])] = {};
    int i = 0;
    for (const tFILEIOSETTING& s : kFileIOSettings) {
        int32_t value = s.fallback;
        bool read = SUCCEEDED(settings->GetSetting(s.setting, s.fallback, &value));
        if (read && s.setting != kResetSetting)
            FieldOf(prefs, s) = static_cast<uint32_t>(value);
        // A switch the manager keeps answers the same whatever default is asked with.
        int32_t other = value;
        bool stored = read && SUCCEEDED(settings->GetSetting(s.setting, ~value, &other)) && other == value;
        int32_t written = s.setting == kResetSetting ? 0 : value;
        kept[i++] = stored && value == written;
    }
    prefs->fileIoReset = 0;
    i = 0;
    for (const tFILEIOSETTING& s : kFileIOSettings) {
        if (!kept[i++])
            settings->SetSetting(s.setting, s.setting == kResetSetting ? 0 : static_cast<int32_t>(FieldOf(prefs, s)));
    }
    settings->Release();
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
