// The record-input menu of audio track headers and the edits it makes.
#include "tracks/record_input.h"

#include <stdio.h>

#include <vector>

#include "audio/record/recorder.h"
#include "include/prefs.h"
#include "model/app_state.h"
#include "model/bus_strips.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/track.h"
#include "model/track_switches.h"
#include "nkengine.h"
#include "nklist.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "project.h"
#include "track.h"

namespace {

// Builds the popup menu for a track's record input, turns the command picked there back into a
// monitor mode, a port and a channel mode, and applies them as undoable edits. The builder encodes
// port and channels in the command id and TrackList_RecordInputCommand decodes them by the same
// arithmetic, so the two must change together. The monitor mode lives in the track's audio flags,
// the port and channels in its audio block. An edit saves the track header first, then writes
// under the project lock, and raises CHG_MODIFIED only after a change.
constexpr int32_t kRecordInputChange = 85;   // "Track Record Input Change"

bool IsAudio(const tTRACK* t)
{
    return t && t->nType == TRACKTYPE_AUDIO;
}

} // namespace

// While the preference is off a stored mode merely reads as off: the flags keep it, and it shows
// again once the preference is on.
int32_t Track_GetInputMonitorMode(const tTRACK* t)
{
    if (!IsAudio(t) || !g_Prefs.recordInputMonitoring)
        return INPUTMONITOR_OFF;
    // The mode sits in the flag word from bit 2 upwards: auto (2) is stored as 8, and 8 >> 2 gives
    // 2 again.
    return static_cast<int32_t>((t->audioState.dwAudioFlags & TRKAUDIO_MONITORMODE) >> 2);
}

NKRESULT Track_SetInputMonitorMode(tTRACK* t, int32_t mode)
{
    if (!IsAudio(t) || mode < INPUTMONITOR_OFF || mode > INPUTMONITOR_AUTO)
        return NK_E_INVALIDARG;
    if (!g_Prefs.recordInputMonitoring)
        return NK_S_FALSE;
    // The old mode bits must go before the new ones are set: on (1) written over auto (2) would
    // otherwise leave both bits and read as 3.
    uint32_t flags = t->audioState.dwAudioFlags & ~static_cast<uint32_t>(TRKAUDIO_MONITOR | TRKAUDIO_MONITORMODE);
    flags |= static_cast<uint32_t>(mode) << 2;
    if (mode != INPUTMONITOR_OFF)
        flags |= TRKAUDIO_MONITOR;
    // NK_S_FALSE for an unchanged word tells Cmd_SetInputMonitorMode not to mark the track
    // changed.
    if (flags == t->audioState.dwAudioFlags)
        return NK_S_FALSE;
    t->audioState.dwAudioFlags = flags;
    return NK_S_OK;
}

NKRESULT Cmd_SetInputMonitorMode(tPROJECT* project, tTRACK* track, int32_t mode, int alsoSelected)
{
    if (!project || !IsAudio(track) || mode < INPUTMONITOR_OFF || mode > INPUTMONITOR_AUTO)
        return NK_E_INVALIDARG;
    if (!g_Prefs.recordInputMonitoring)
        return NK_S_FALSE;
    // The switches' rule: the other selected tracks follow only a selected track.
    std::vector<tTRACK*> tracks = {track};
    // The given track already heads the list, so it is skipped among the followers, as are
    // followers that are not audio.
    if (alsoSelected)
        for (tTRACK* t : Track_SwitchFollowers(project, track))
            if (t != track && IsAudio(t))
                tracks.push_back(t);
    NKRESULT result = NK_S_FALSE;
    CEditStep step(project, EDITKIND_INPUTMONITORMODE);
    for (tTRACK* t : tracks) {
        // Tracks already in the mode are passed over before anything is saved, so the undo step
        // gets only headers about to change.
        if (Track_GetInputMonitorMode(t) == mode)
            continue;
        // Saved before the write: a header saved afterwards would hold the new mode and give undo
        // nothing to restore.
        if (step.On())
            (void)EditTx_SaveTrack(project, t, UNDOSAVE_TRACKHEADER, 0);
        // Locked anew for each track, so the project is held for the write and not during the
        // save.
        CProjectLock lock(project, 1);
        if (Track_SetInputMonitorMode(t, mode) == NK_S_OK) {
            Track_MarkChanged(project, t);
            result = NK_S_OK;
        }
    }
    step.Done(result);
    if (result == NK_S_OK)
        App_OrChanges(&g_PendingChanges, CHG_MODIFIED);
    return result;
}

NKRESULT Track_SetRecordChannels(tPROJECT* project, tTRACK* track, int32_t channelMode)
{
    // For a track that is not audio the -1 only avoids reading its audio block;
    // Track_SetRecordInput then refuses the track.
    return Track_SetRecordInput(project, track, IsAudio(track) ? track->block.audio.nRecordPort : -1, channelMode);
}

NKRESULT Track_SetRecordInput(tPROJECT* project, tTRACK* track, int32_t port, int32_t channelMode)
{
    if (!project || !IsAudio(track) || channelMode < 0 || channelMode > 2 || port < -1 ||
        port >= RECORDER_MAXINPUTS)
        return NK_E_INVALIDARG;
    // The record file of an armed track is made for its input: not while it records into it.
    if (Recorder_IsRecording() ||
        (track->block.audio.nRecordChannel == channelMode && track->block.audio.nRecordPort == port))
        return NK_S_FALSE;
    // The recorder was armed for the old input, so a track it holds is disarmed before the port
    // changes and armed again once the new values are stored. Both the track's flag and the
    // recorder must say armed for this.
    const bool armed = (track->dwFlags & TRKF_ARMED) && Recorder_IsArmed(track);
    if (armed)
        Recorder_DisarmTrack(track);
    {
        CEditStep step(project, kRecordInputChange);
        if (step.On())
            (void)EditTx_SaveTrack(project, track, UNDOSAVE_TRACKHEADER, 0);
        // The lock ends with this block, so the arming below runs without it.
        CProjectLock lock(project, 1);
        track->block.audio.nRecordChannel = channelMode;
        track->block.audio.nRecordPort = port;
        Track_MarkChanged(project, track);
        step.Done(NK_S_OK);
    }
    NKRESULT hr = NK_S_OK;
    if (armed && NK_FAILED(Recorder_ArmTrack(project, track)))
        hr = NK_S_FALSE;   // the new input cannot be recorded: the track stays disarmed
    App_OrChanges(&g_PendingChanges, CHG_MODIFIED);
    return hr;
}

namespace {

// An input port's stereo name and its channels' names.
struct tPORTNAMES {
    // The sizes fit the longest name: 63 characters and " Right" make 69, plus the terminator 70.
    wchar_t stereo[64], left[72], right[72];
};

// A port without a strip, or whose name is empty or cannot be read, is named by its number counted
// from one: port 2 gives "Input 3", "Input 3 Left" and "Input 3 Right".
tPORTNAMES NamesOf(INKMixerStrip* strip, int32_t port)
{
    tPORTNAMES n = {};
    if (!strip || FAILED(strip->GetName(n.stereo, 64)) || !n.stereo[0])
        swprintf(n.stereo, 64, L"Input %d", port + 1);
    swprintf(n.left, 72, L"%ls Left", n.stereo);
    swprintf(n.right, 72, L"%ls Right", n.stereo);
    return n;
}

// Searches by strip id and not by list position, since tracks store the id; null when no input
// port has it.
INKMixerStrip* PortStrip(tPROJECT* project, int32_t port)
{
    for (int32_t i = 0, n = BusModel_GetInputPortCount(project); i < n; ++i)
        if (INKMixerStrip* s = BusModel_GetInputPort(project, i))
            if (s->GetId() == port)
                return s;
    return nullptr;
}

// One input's items: its stereo item and its two channels, radio-marked for the track's input.
void AddRecordInputItems(tPROJECT* project, const tTRACK* track, int32_t port, HMENU stereo, HMENU mono)
{
    // The default input is labelled with the name of the preference's port, but its items keep the
    // default ids, so choosing one stores -1 and not the port named.
    const int32_t used = port < 0 ? g_Prefs.defaultRecordPort : port;
    const tPORTNAMES names = NamesOf(PortStrip(project, used), used);
    UINT ids[3];
    wchar_t texts[3][128];
    if (port < 0) {
        ids[0] = ID_RECINPUT_DEFAULTSTEREO;
        ids[1] = ID_RECINPUT_DEFAULTLEFT;
        ids[2] = ID_RECINPUT_DEFAULTRIGHT;
        swprintf(texts[0], 128, L"&Default Input (%ls)", names.stereo);
        swprintf(texts[1], 128, L"&Default Input (%ls)", names.left);
        swprintf(texts[2], 128, L"&Default Input (%ls)", names.right);
    } else {
        ids[0] = ID_RECINPUT_PORTSTEREO_FIRST + static_cast<UINT>(port);
        // Each port takes two mono ids: port 3 gets first + 6 for left and first + 7 for right.
        ids[1] = ID_RECINPUT_PORTMONO_FIRST + 2 * static_cast<UINT>(port);
        ids[2] = ids[1] + 1;
        // The & stands before the units digit, which becomes the access key: port 11 reads "Input
        // 1&2", and port 0 has a blank in the tens place.
        const wchar_t tens = L" 123456789"[(port + 1) / 10 % 10];
        const wchar_t units = L"0123456789"[(port + 1) % 10];
        swprintf(texts[0], 128, L"Input %lc&%lc (%ls)", tens, units, names.stereo);
        swprintf(texts[1], 128, L"Input %lc&%lc (%ls)", tens, units, names.left);
        swprintf(texts[2], 128, L"Input %lc&%lc (%ls)", tens, units, names.right);
    }
    const bool mine = track->block.audio.nRecordPort == port;
    const int32_t mode = track->block.audio.nRecordChannel;
    // The index k is also the channel mode: 0 stereo, 1 left, 2 right. So the comparison with the
    // track's mode finds the item to mark.
    for (int k = 0; k < 3; ++k) {
        HMENU into = k == 0 ? stereo : mono;
        AppendMenuW(into, MF_STRING, ids[k], texts[k]);
        if (mine && mode == k)
            CheckMenuRadioItem(into, k == 0 ? ID_RECINPUT_PORTSTEREO_FIRST : ID_RECINPUT_PORTMONO_FIRST,
                               k == 0 ? ID_RECINPUT_DEFAULTSTEREO : ID_RECINPUT_DEFAULTRIGHT, ids[k], MF_BYCOMMAND);
    }
}

} // namespace

HMENU TrackList_BuildRecordInputMenu(const tTRACK* track)
{
    if (!IsAudio(track))
        return nullptr;
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return nullptr;
    if (g_Prefs.recordInputMonitoring) {
        HMENU monitor = CreatePopupMenu();
        const int32_t mode = Track_GetInputMonitorMode(track);
        const struct {
            UINT id;
            const wchar_t* text;
            int32_t mode;
        } items[] = {{ID_INPUTMONITOR_OFF, L"O&ff", INPUTMONITOR_OFF},
                     {ID_INPUTMONITOR_ON, L"O&n", INPUTMONITOR_ON},
                     {ID_INPUTMONITOR_AUTO, L"&Auto", INPUTMONITOR_AUTO}};
        for (const auto& item : items)
            AppendMenuW(monitor, MF_STRING | (item.mode == mode ? MF_CHECKED : 0u), item.id, item.text);
        // The popup now belongs to the menu and is destroyed with it.
        AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(monitor), L"&Input Monitor");
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    }
    const int32_t channels = track->block.audio.nRecordChannel;
    tPROJECT* project = track->pProject;
    // A track without a project counts as having no inputs and gets the short channel list.
    const int32_t ports = project ? BusModel_GetInputPortCount(project) : 0;
    if (ports >= 2) {
        HMENU stereo = CreatePopupMenu();
        HMENU mono = CreatePopupMenu();
        AddRecordInputItems(project, track, -1, stereo, mono);
        AppendMenuW(stereo, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(mono, MF_SEPARATOR, 0, nullptr);
        // Ports whose id Track_SetRecordInput would refuse are left out of the popups.
        for (int32_t i = 0; i < ports; ++i)
            if (INKMixerStrip* s = BusModel_GetInputPort(project, i))
                if (s->GetId() >= 0 && s->GetId() < RECORDER_MAXINPUTS)
                    AddRecordInputItems(project, track, s->GetId(), stereo, mono);
        AppendMenuW(menu, MF_POPUP | (channels == 0 ? MF_CHECKED : 0u), reinterpret_cast<UINT_PTR>(stereo), L"&Stereo");
        AppendMenuW(menu, MF_POPUP | (channels != 0 ? MF_CHECKED : 0u), reinterpret_cast<UINT_PTR>(mono), L"&Mono");
        return menu;
    }
    const struct {
        UINT id;
        const wchar_t* text;
        int32_t mode;
    } inputs[] = {{ID_RECINPUT_STEREO, L"&Stereo", 0}, {ID_RECINPUT_LEFT, L"&Left", 1}, {ID_RECINPUT_RIGHT, L"&Right", 2}};
    for (const auto& item : inputs)
        AppendMenuW(menu, MF_STRING | (item.mode == channels ? MF_CHECKED : 0u), item.id, item.text);
    return menu;
}

bool TrackList_RecordInputCommand(tPROJECT* project, tTRACK* track, UINT id)
{
    // Ids that follow each other stand for modes that do, so a subtraction yields the mode:
    // ID_RECINPUT_RIGHT - ID_RECINPUT_STEREO is 2. True means the id belongs to this menu, even
    // when the edit itself changed nothing.
    switch (id) {
    case ID_INPUTMONITOR_OFF:
    case ID_INPUTMONITOR_ON:
    case ID_INPUTMONITOR_AUTO:
        (void)Cmd_SetInputMonitorMode(project, track, static_cast<int32_t>(id - ID_INPUTMONITOR_OFF), 1);
        return true;
    case ID_RECINPUT_STEREO:
    case ID_RECINPUT_LEFT:
    case ID_RECINPUT_RIGHT:
        Track_SetRecordChannels(project, track, static_cast<int32_t>(id - ID_RECINPUT_STEREO));
        return true;
    case ID_RECINPUT_DEFAULTSTEREO:
        Track_SetRecordInput(project, track, -1, 0);
        return true;
    case ID_RECINPUT_DEFAULTLEFT:
    case ID_RECINPUT_DEFAULTRIGHT:
        // The default left item gives 0 + 1 = 1 and the right one 1 + 1 = 2, as mode 0 is stereo.
        Track_SetRecordInput(project, track, -1, static_cast<int32_t>(id - ID_RECINPUT_DEFAULTLEFT) + 1);
        return true;
    default:
        break;
    }
    if (id >= ID_RECINPUT_PORTSTEREO_FIRST && id <= ID_RECINPUT_PORTSTEREO_LAST) {
        Track_SetRecordInput(project, track, static_cast<int32_t>(id - ID_RECINPUT_PORTSTEREO_FIRST), 0);
        return true;
    }
    if (id >= ID_RECINPUT_PORTMONO_FIRST && id <= ID_RECINPUT_PORTMONO_LAST) {
        // Id 43605 gives k = 5: port 5 / 2 = 2 and mode 5 % 2 + 1 = 2, the right channel.
        const int32_t k = static_cast<int32_t>(id - ID_RECINPUT_PORTMONO_FIRST);
        Track_SetRecordInput(project, track, k / 2, k % 2 + 1);
        return true;
    }
    return false;
}
