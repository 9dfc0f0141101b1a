// The MIDI ports' settings beside the preference record: per port name, whether the port is used
// and the port's identifier (a new one for a port stored without).
#include "shell/preferences.h"

#include <objbase.h>
#include <string.h>

#include <string>

#include "transport/midi_sync.h"

namespace {

enum : int32_t { METRIC_USED = 10, METRIC_ID = 11 };

// A port's key name: backslashes would open deeper keys.
std::wstring KeyName(const wchar_t* name)
{
    std::wstring k = name;
    for (wchar_t& c : k)
        if (c == L'\\' || c == L'/')
            c = L'_';
    return k;
}

// Calls visit(portKey, index) for each listed port of a direction, under "MIDI\Outputs" or "MIDI\Inputs".
template <class F>
void ForEachPort(HNKMETRIC store, int output, F visit)
{
    HNKMETRIC midi = nullptr, list = nullptr;
    if (!store || NkMetric_OpenSubKey(&midi, store, L"MIDI") != 0)
        return;
    if (NkMetric_OpenSubKey(&list, midi, output ? L"Outputs" : L"Inputs") == 0) {
        wchar_t name[260];
        for (int i = 0; i < 128 && Preferences_MidiPortName(output, i, name, 260); ++i) {
            if (!name[0])
                continue;
            HNKMETRIC port = nullptr;
            if (NkMetric_OpenSubKey(&port, list, KeyName(name).c_str()) != 0)
                continue;
            visit(port, i);
            NkMetric_Close(port);
        }
        NkMetric_Close(list);
    }
    NkMetric_Close(midi);
}

void KeepIdentifier(HNKMETRIC port)
{
    GUID id = {};
    if (NkGetMetricBinary(port, METRIC_ID, &id, sizeof(id)) != static_cast<int32_t>(sizeof(id)) || id == GUID{}) {
        if (SUCCEEDED(CoCreateGuid(&id)))
            NkSetMetricBinary(port, METRIC_ID, &id, sizeof(id));
    }
}

} // namespace

void MidiPorts_Load(HNKMETRIC store)
{
    for (int output = 0; output < 2; ++output)
        ForEachPort(store, output, [&](HNKMETRIC port, int index) {
            // A port without a stored flag keeps what the driver set.
            if (NkDoesMetricExist(port, METRIC_USED, NKMETRIC_NUMBER) == 0)
                MidiSync_SetPortFlag(output, index, NkGetMetric(port, METRIC_USED) ? 1 : 0);
            KeepIdentifier(port);
        });
    if (CMidiSyncEngine* engine = MidiSync_Get())
        (void)engine->ApplyPortEnables();
}

void MidiPorts_Save(HNKMETRIC store)
{
    for (int output = 0; output < 2; ++output)
        ForEachPort(store, output, [&](HNKMETRIC port, int index) {
            NkSetMetric(port, METRIC_USED, MidiSync_GetPortFlag(output, index) ? 1 : 0);
            KeepIdentifier(port);
        });
}
