// Resource ids of the track headers' dialogs: the FX Automation Chooser and its question before an
// automation envelope is deleted.
#pragma once

#define IDD_FXPARAMCHOOSER          271
#define IDD_FXPARAMCLEARWARN        272

// The chooser's controls.
#define IDC_FXPC_TABS               205
#define IDC_FXPC_CANCEL             213
#define IDC_FXPC_OK                 214
#define IDC_FXPC_BOX                216
#define IDC_FXPC_LIST               217
#define IDC_FXPC_HINT               218
#define IDC_FXPC_NOAUTOMATION       219
#define IDC_FXPC_SELECTALL          220
#define IDC_FXPC_SELECTNONE         221

// The question's controls (Yes and No are IDYES and IDNO).
#define IDC_FXPC_WARNICON           1101
#define IDC_FXPC_WARNTEXT           1102
#define IDC_FXPC_DONTASK            1103

// Help topics of the chooser's controls (OK and Cancel share the help file's own two).
#define IDH_FXPC_TABS               51450
#define IDH_FXPC_LIST               51500
#define IDH_FXPC_SELECTALL          51550
#define IDH_FXPC_SELECTNONE         51600

#define IDS_FXPC_HINT               16417
#define IDS_FXPC_NOAUTOMATION       16418
#define IDS_FXPC_TITLE              16419
#define IDS_FXPC_DONTASK            18042
#define IDS_FXPC_CLEARWARN          18044
#define IDS_FXPC_CONTINUE           18045
#define IDS_BUS_FX_AUTOMATION_ITEM  18082
