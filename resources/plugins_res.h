// String ids of the plug-in catalog, the Plug-In Chooser and the audio FX chain window.
#pragma once

#define IDS_PLUGINS_ROOT            16608   // "Plug-Ins"
#define IDS_PLUGINS_AUDIO           16609
#define IDS_PLUGINS_FXPACKAGES      16611
#define IDS_PLUGINS_SURROUND        16449
#define IDS_PLUGINS_TRACKOPTIMIZED  16612
#define IDS_PLUGINS_AUTOMATABLE     16453
#define IDS_PLUGINS_THIRDPARTY      16452
#define IDS_PLUGINS_MAKER           16451
#define IDS_PLUGINS_ALL             16450
#define IDS_PLUGINS_VIDEO           16613
#define IDS_PLUGINS_VIDEOFX         16614
#define IDS_PLUGINS_TRANSITIONS     16615
#define IDS_PLUGINS_GENERATORS      16617
#define IDS_PLUGINS_FILTERPACKAGES  17441
#define IDS_PLUGINS_TRANSPACKAGES   17442
#define IDS_PLUGINS_GENPACKAGES     17443
#define IDS_PLUGINS_LEGACY          17651   // "(Legacy Plug-In)"
#define IDB_PLUGIN_ICONS            115     // bitmap: 18 16x16 icons of the plug-in explorer, magenta clear
#define IDS_PLUGINS_UNREGISTERED    16624   // "(UNREGISTERED)", a chain entry no plug-in has
#define IDS_PLUGINS_UNREGISTERED2   16882   // "(Unregistered)", a chain window or envelope name
#define IDS_PLUGINS_MANAGER         18114   // "Plug-In Manager"
#define IDS_PLUGINS_NEWFOLDER       16586   // "New Folder"
#define IDS_PLUGINS_CHOOSERTITLE    16883   // "Plug-In Chooser - %s"
#define IDS_CHOOSER_OK              16591
#define IDS_CHOOSER_ADD             16593
#define IDS_CHOOSER_REMOVE          17367
#define IDS_CHOOSER_SAVEAS          17368
#define IDS_CHOOSER_EMPTY           16595   // "No plug-ins in chain"
#define IDS_CHOOSER_MOVELEFT        16601
#define IDS_CHOOSER_MOVERIGHT       16602
#define IDS_CHOOSER_WARNREMOVE      18043
#define IDS_FXWND_UNTITLED          16098   // "(Untitled)"
#define IDS_FXWND_REMOVEPLUGIN      16600
#define IDS_FXMENU_BYPASS           16887
#define IDS_FXMENU_REMOVE           16599
#define IDS_FXMENU_MOVELEFT         16920
#define IDS_FXMENU_MOVERIGHT        16921
#define IDS_FXWND_PRESETOWNSAVE     16092
#define IDS_FXWND_PRESETOWNDELETE   16093
#define IDS_FXWND_PRESETDAMAGED     16094
#define IDS_FXWND_PRESETLABEL       16095   // "Preset:"
#define IDS_FXWND_SAVEPRESET        16096   // "Save Preset"
#define IDS_FXWND_DELETEPRESET      16097   // "Delete Preset"
#define IDS_CHOOSER_NAMESEXIST      16606
#define IDS_CHOOSER_NOROOM          16607
#define IDS_FXWND_DROPNOTRACKFX     16907
#define IDS_FXWND_DROPFAILED        16910
#define IDS_FXWND_DROPNOROOM        16909
#define IDS_FXWND_DROPADDED         16562
#define IDS_FXWND_DROPNONE          16912
#define IDS_FXWND_TITLE             16898   // "Audio Plug-In"
#define IDS_FXWND_NOFX              16059   // "No FX Selected"
#define IDS_FXWND_TRACKFX           17641   // "Audio Track FX"
#define IDS_FXWND_ASSIGNABLEFX      17642   // "Assignable FX"
#define IDS_FXWND_MASTERFX          17643   // "Master FX"
#define IDS_FXWND_BUSFX             17644   // "Bus FX"
#define IDS_FXWND_TIPSELECT         16886   // "Select/Drag Plug-In"
#define IDS_FXWND_TIPENABLE         16888   // "Enable"
#define IDS_FXWND_TIPCHAIN          16892   // "Plug-In Chain..."
#define IDS_FXWND_NOHELP            16091   // "The %s plug-in does not include help information."
#define IDS_FXWND_TIPHELP           16893   // "Plug-In Help"
#define IDS_FXWND_TIPAUTOBYPASS     16905   // "Bypass FX Automation"
#define IDS_FXWND_TIPREMOVE         16603   // "Remove Selected Plug-In"
#define IDS_FXWND_TRACKN            16900   // "Track $d"
#define IDS_FXWND_NOCONTEXT         16902   // "No Context"
#define IDS_FXWND_MUTED             16903   // "FX Muted"
#define IDS_FXWND_NOPAGE            16904   // a plug-in without a property page
// The chain toolbar's tooltips.
#define IDS_FXWND_TIPMUTE           18047   // "Mute"
#define IDS_FXWND_TIPSOLO           18052   // "Solo"
#define IDS_FXWND_TIPAUTOMATION     18053   // "Configure FX Automation..."
#define IDS_FXWND_TIPSTOPPREVIEW    18048   // "Stop Preview"
#define IDS_FXWND_TIPPREVIEW        18049   // "Preview"
#define IDS_FXWND_TIPLOOP           18050   // "Loop Preview"

// FX packages.
#define IDD_SAVEPACKAGE             194     // "Save Plug-In Package"
#define IDC_SAVEPACKAGE_NAME        1216
#define IDS_PKG_NEWNAME             16588   // "New Package"
#define IDS_PKG_ASKREPLACE          16589
#define IDS_PKG_NONELOADED          16559
#define IDS_PKG_DRAGTEXT            16597   // "Plug-In Package"
#define IDS_PKG_NONAME              16814   // "No Name"
#define IDS_PKG_LOADFAILED          16560

// The plug-in explorer's context menus (each a menu whose first popup is shown).
#define IDM_CHOOSER_FOLDER          300     // empty space: Tree View, Refresh, New Folder
#define IDM_CHOOSER_ITEMS           301     // the selected items: Delete, Rename
#define IDM_CHOOSER_VIEW            302     // the view menu: Tree View
#define IDM_CHOOSER_TREEITEM        303     // one item of the tree: Delete, Rename
