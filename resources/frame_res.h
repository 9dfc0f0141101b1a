// Resource ids of the main frame: its menu, accelerators, icons and strings.
#pragma once

#define IDM_MAINMENU                276     // the main menu and its accelerators
#define IDI_APPICON                 264     // the main window icon
#define IDI_SIZEGRIP                275     // drawn as the frame's size grip

#define IDS_ABOUT_ITEM              16103   // "&About $(AppName) Software"
#define IDS_BUS_ENVELOPE_ITEM       16514   // "Bus &%c"
#define IDS_FX_ENVELOPE_ITEM        16515   // "FX &$d"
#define IDS_FX10_ENVELOPE_ITEM      16516   // "FX 1&0"
#define IDS_FXN_ENVELOPE_ITEM       16517   // "FX $d"
#define IDS_STATUS_CANCEL           16592   // "Cancel"
// The status texts of menu items made at run time, by range.
#define IDS_MENU_BUS_ENVELOPES_SHOW   16938   // "Hides or shows all Bus %c envelopes on all tracks."
#define IDS_MENU_BUS_ENVELOPES_INSERT 16935
#define IDS_MENU_FX_ENVELOPES_SHOW    16939
#define IDS_MENU_FX_ENVELOPES_INSERT  16936
#define IDS_MENU_RECORD_DEVICE        17350
#define IDS_MENU_SEND_TO_BUS          17351
#define IDS_MENU_BUS_DEVICE           17354
#define IDS_MENU_FADER_FUNCTION       17355
#define IDS_MENU_TRACK_COLOR          17353
#define IDS_MENU_TRANSITION           17436
#define IDS_MENU_OVERLAY_MODE         17386
#define IDS_MENU_FX_ENVELOPE_ONLY     18081
#define IDS_MENU_ACTIVE_TAKE          17800
#define IDS_MENU_RUN_SCRIPT           18084   // "Run Script '%s'"
#define IDS_MENU_PLUGIN_PROPERTIES    16493
#define IDS_STATUS_RECORDTIME_WIDEST 16298  // the record-time gauge's widest text
#define IDS_STATUS_DISK_WIDEST      16299   // the disk gauge's widest text
#define IDS_STATUS_RECORDTIME       16302   // "Record Time: $02d$:$02d$:$02d"
#define IDS_STATUS_RAM              16303   // "RAM:$3d/$d MB"
#define IDS_STATUS_DISK             16304   // "Disk: $02d %%"
#define IDS_JOB_CANCELLED           16619   // "Cancelled: %s"
#define IDS_JOB_FAILED              16620   // "Failed: %s"
#define IDS_JOB_COMPLETE            16621   // "Complete: %s"
#define IDS_DOCKBAR_TITLE           16629   // "$(AppName) Dock"
#define IDS_TRACKS_TITLE            16770   // "Tracks"
#define IDS_TV_ZOOMOUT_TIME         16782   // "Zoom Out Time"
#define IDS_TV_ZOOMIN_TIME          16783   // "Zoom In Time"
#define IDS_TV_ZOOMOUT_HEIGHT       16798   // "Zoom Out Track Height"
#define IDS_TV_ZOOMIN_HEIGHT        16799   // "Zoom In Track Height"
#define IDS_TV_ZOOMTOOL             16803   // "Zoom Tool"
#define IDS_TB_SELECTION_START      16786   // the time boxes' tips and edit items
#define IDS_TB_CURSOR_POSITION      16787
#define IDS_TB_PLAY_POSITION        16788
#define IDS_TB_SELECTION_END        16789
#define IDS_TB_SELECTION_LENGTH     16790
#define IDS_TB_EDIT_START           16791
#define IDS_TB_EDIT_END             16792
#define IDS_TB_EDIT_LENGTH          16793
#define IDS_TV_MARKERTOOL           17861   // "Marker Tool"
#define IDS_TV_BUILDINGPEAKS        16420   // "(Building Peaks...)"
#define IDS_TV_NOPEAKS              16421   // "(Peaks Not Available)"
#define IDS_JOB_CLOSE_QUESTION      16877   // a background operation is in progress
#define IDS_PAN_ENVELOPE_ITEM       18057   // "&Pan"
#define IDS_OPEN_IN_EDITOR1         16518   // the open-in-editor item for audio editor kind 1
#define IDS_OPEN_IN_EDITOR2         16519   // kind 2
#define IDS_OPEN_IN_EDITOR          16520   // any other kind
#define IDS_OPENCOPY_OFFSET         998     // the open-copy item's text follows its open item's by this
#define IDS_FRAME_READY             16100   // the status text when nothing runs
#define IDS_TIMELINE_EMPTY          16101   // what the main timeline shows before its subsystem exists
#define IDS_FILE_SAVEFILTER         16005   // the Save As dialog's filter, tabs between its parts
#define IDS_FILE_OPENFILTER         16006   // the Open dialog's filter
#define IDS_FILE_UNTITLED           16925   // the start name of an untitled project
#define IDS_FILE_SAVECHANGES        16960   // asked before a modified project is closed or replaced
#define IDS_FILE_OLDERPROJECT       16061   // asked before a save replaces a file of an older version
#define IDS_FILE_SAVEOVER           16961   // asked before a save drops what this build cannot keep
#define IDS_DROP_NONE               17349   // no file dropped on the frame could be opened
#define IDS_JOB_OPENING             16042   // "Opening project %s"
#define IDS_JOB_SAVING              16043   // "Saving project %s"
#define IDS_JOB_EDLEXPORT           16044   // "Exporting EDL File %s"
#define IDS_JOB_SAVINGEXTERNAL      17653   // "Saving external media"
#define IDS_AUTOSAVE_OFFER          17534   // the last session did not complete: restore?
#define IDS_AUTOSAVE_OLDER          26761   // ... the autosave was written by an older version
#define IDS_AUTOSAVE_FROMBACKUP     26762   // ... the last autosave was cut short: the one before
#define IDS_AUTOSAVE_DAMAGED        26763   // an autosave that cannot be read is refused
#define IDS_AUTOSAVE_NEWER          26764   // an autosave of a later version is refused
#define IDS_FILE_IMPORTTITLE        26765   // the Import Media dialog's title
#define IDS_FILE_CHANGESNOTSAVED    26766   // a run that ends with its command line left changes unsaved
#define IDS_CMDLINE_BADRESPONSE     26767   // a response file that does not read as a command line
#define IDS_CMDLINE_ODDLENGTH       26768   // ... because its length is odd
#define IDS_CMDLINE_NOTUTF16        26769   // ... because it is text of one byte a character
#define IDS_CMDLINE_ZEROCHAR        26770   // ... because it holds a zero character

