// The MIDI ports' settings beside the preference record: per port name, whether the port is used,
// the port's identifier (a new one for a port stored without) and, for an output, the identifier
// of the input it is paired with.
#include "shell/preferences.h"

#include <objbase.h>
#include <string.h>

#include <string>

#include "transport/midi_sync.h"

namespace {

enum : int32_t { METRIC_USED = 10, METRIC_ID = 11, METRIC_PAIRED = 12 };
constexpr int kPorts = 128;

// The input each output is paired with, -1 for none.
int s_Paired[kPorts] = {};
bool s_PairedInit = false;

void InitPairs()
{
    if (s_PairedInit)
        return;
    for (int& p : s_Paired)
        p = -1;
    s_PairedInit = true;
}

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

GUID KeepIdentifier(HNKMETRIC port)
{
    GUID id = {};
    if (NkGetMetricBinary(port, METRIC_ID, &id, sizeof(id)) != static_cast<int32_t>(sizeof(id)) || id == GUID{}) {
        id = GUID{};
        if (SUCCEEDED(CoCreateGuid(&id)))
            NkSetMetricBinary(port, METRIC_ID, &id, sizeof(id));
    }
    return id;
}

} // namespace

int MidiPorts_GetPairedInput(int output)
{
    InitPairs();
    return output >= 0 && output < kPorts ? s_Paired[output] : -1;
}

void MidiPorts_SetPairedInput(int output, int input)
{
    InitPairs();
    if (output >= 0 && output < kPorts)
        s_Paired[output] = input >= 0 && input < kPorts ? input : -1;
}

void MidiPorts_Load(HNKMETRIC store)
{
    InitPairs();
    GUID wanted[kPorts] = {};
    ForEachPort(store, 1, [&](HNKMETRIC port, int index) {
        // A port without a stored flag keeps what the driver set.
        if (NkDoesMetricExist(port, METRIC_USED, NKMETRIC_NUMBER) == 0)
            MidiSync_SetPortFlag(1, index, NkGetMetric(port, METRIC_USED) ? 1 : 0);
        (void)KeepIdentifier(port);
        if (NkGetMetricBinary(port, METRIC_PAIRED, &wanted[index], sizeof(GUID)) != static_cast<int32_t>(sizeof(GUID)))
            wanted[index] = GUID{};
        s_Paired[index] = -1;
    });
    ForEachPort(store, 0, [&](HNKMETRIC port, int index) {
        if (NkDoesMetricExist(port, METRIC_USED, NKMETRIC_NUMBER) == 0)
            MidiSync_SetPortFlag(0, index, NkGetMetric(port, METRIC_USED) ? 1 : 0);
        // Outputs saved with this input's identifier are paired with it again, wherever it is listed now.
        const GUID id = KeepIdentifier(port);
        for (int o = 0; o < kPorts; ++o)
            if (id != GUID{} && wanted[o] == id)
                s_Paired[o] = index;
    });
    if (CMidiSyncEngine* engine = MidiSync_Get())
        (void)engine->ApplyPortEnables();
}

void MidiPorts_Save(HNKMETRIC store)
{
    InitPairs();
    GUID inputs[kPorts] = {};
    ForEachPort(store, 0, [&](HNKMETRIC port, int index) {
        NkSetMetric(port, METRIC_USED, MidiSync_GetPortFlag(0, index) ? 1 : 0);
        inputs[index] = KeepIdentifier(port);
    });
    ForEachPort(store, 1, [&](HNKMETRIC port, int index) {
        NkSetMetric(port, METRIC_USED, MidiSync_GetPortFlag(1, index) ? 1 : 0);
        (void)KeepIdentifier(port);
        const int paired = s_Paired[index];
        const GUID id = paired >= 0 ? inputs[paired] : GUID{};
        NkSetMetricBinary(port, METRIC_PAIRED, &id, sizeof(id));
    });
}
