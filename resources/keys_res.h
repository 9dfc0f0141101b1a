// Resource ids of the keyboard map: the Customize Keyboard page and its strings; the key names are
// strings 17875 to 17941 (framework/hotkey2.cpp lays them out).
#pragma once

#define IDD_CUSTOMIZEKEYBOARD       174     // the Customize Keyboard page

#define IDC_KEYS_CONTEXT            1958    // the context chooser
#define IDC_KEYS_BINDINGS           1959    // stands where the bindings grid goes
#define IDC_KEYS_HOTKEY             1960    // stands where the hotkey control goes
#define IDC_KEYS_ASSIGNED           1961    // "Key is also assigned to:"
#define IDC_KEYS_FILTER             1962    // the command filter text
#define IDC_KEYS_COMMANDS           1963    // stands where the commands grid goes
#define IDC_KEYS_ASSIGN             1964
#define IDC_KEYS_REMOVE             1965
#define IDC_KEYS_DEFAULTALL         1966
#define IDC_KEYS_IMPORT             1967
#define IDC_KEYS_EXPORT             1968

#define IDS_KEYS_PAGETITLE          16074   // "Keyboard": the page's tab
#define IDS_KEYS_IMPORTFILTER       17961
#define IDS_KEYS_EXPORTFILTER       17962
#define IDS_KEYS_IMPORTTITLE        17963
#define IDS_KEYS_EXPORTTITLE        17964
#define IDS_KEYS_SHEETTITLE         17965   // the caption of the sheet Options > Customize Keyboard opens
#define IDS_KEYS_COLKEY             17966
#define IDS_KEYS_COLCOMMAND         17967
#define IDS_KEYS_SCRIPTPREFIX       17997   // "Script.": the command names of the script menu's scripts

// What the reader of keyboard.ini reports, once per load.
#define IDS_KEYFILE_REPORT          17968
#define IDS_KEYFILE_NOCOMMAND       17969
#define IDS_KEYFILE_NOKEY           17970
#define IDS_KEYFILE_TOOLONG         17971
#define IDS_KEYFILE_TWICE           17972
#define IDS_KEYFILE_CLASH           17973
#define IDS_KEYFILE_SECTION         17974
#define IDS_KEYFILE_TOOMANY         17975
#define IDS_KEYFILE_MORE            17976
#define IDS_KEYFILE_IMPORTREPORT    17977   // what an import could not use
#define IDS_KEYFILE_NOMAP           17978   // an imported file without a section of the map
#define IDS_KEYFILE_NOTWRITTEN      17979   // an export that could not be written
