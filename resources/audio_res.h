// Resource ids of the audio engine's dialogs and strings.
#pragma once

#define IDD_RECORDEDFILES        210
#define IDC_RF_FOLDER            1502
#define IDC_RF_LIST              1226
#define IDC_RF_SHOWAGAIN         1403
#define IDC_RF_RENAME            32001
#define IDC_RF_DELETE            32002
#define IDC_RF_DELETEALL         32004
#define IDS_RF_CONFIRMDELETE     1500

// The metronome's clicks (resource type "WAVE"), made by scripts/make_clicks.py.
#define IDW_METRONOME_TICK       308
#define IDW_METRONOME_ACCENT     309
