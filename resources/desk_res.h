// Resource ids of the shell's desk: the toolbars, the Time Display, the about box, the message
// dialog with its "do not show again" box, the companion programs' messages, and the track and media
// commands with the Set Default Track Properties dialog.
#pragma once

// Menus.
#define IDM_TIMEDISPLAY             286     // the Time Display's context menu
#define IDM_AUTORIPPLE              365     // the Auto Ripple button's drop-down

// The message dialog with its "Do not show this message again" box.
#define IDD_DONTSHOWAGAIN           220
#define IDC_DSA_TEXT                1765
#define IDC_DSA_CHECK               1907
#define IDC_DSA_ICON                1909

// Set Default Track Properties.
#define IDD_TRACKDEFAULTS           231
#define IDC_TD_VOLUME               1385
#define IDC_TD_PANTYPE              1408
#define IDC_TD_AUDIOHEIGHT          1417
#define IDC_TD_AUDIOFX              1422
#define IDC_TD_MONITOR              1423
#define IDC_TD_AUDIOAUTO            1921
#define IDC_TD_COMPOSITE            1431
#define IDC_TD_VIDEOHEIGHT          1434
#define IDC_TD_VIDEOFX              1437
#define IDC_TD_VIDEOAUTO            1922
#define IDC_TD_RESTORE              1797

// The about box (the kernel's dialog; its texts are the product's).
#define IDS_ABOUT_WEBSITE           16104   // the maker's web address shown in the about box
#define IDS_ABOUT_NOTICE            16105   // the notice line under the version

// Toolbars.
#define IDS_TOOLBAR_TITLE           16641   // "Toolbar"
#define IDS_TB_OPEN_AUDIO_EDITOR    16703   // "Open in Audio Editor"
#define IDS_TB_OPEN_BRASK           16704   // "Open in Brask"
#define IDS_TB_OPEN_BRASK_XP        16705   // "Open in Brask XP"

// The Time Display.
#define IDS_TD_WAITING              16630   // " Waiting..."
#define IDS_TD_WRONGFORMAT          16631   // " Wrong Format"
#define IDS_TD_LOCKED               16632   // " Locked"
#define IDS_TD_STATUSOK             16635   // " Status OK"
#define IDS_TD_NOTACTIVE            16636   // " Not Active"
#define IDS_TD_TITLE                16637   // "Time Display"
#define IDS_TD_MTCIN                16638   // "MTC Input"
#define IDS_TD_MTCOUT               16639   // "MTC Output"
#define IDS_TD_CLOCKOUT             16640   // "MIDI Clock Output"
#define IDS_TD_BACKCOLOR_TITLE      17504   // "Time Display Background Color"
#define IDS_TD_TEXTCOLOR_TITLE      17505   // "Time Display Text Color"

// Companion programs.
#define IDS_EDITOR_NONE             16927   // no audio editor in the preferences
#define IDS_EDITOR_CANTOPEN         16922   // the audio editor did not start (its path, the reason)
#define IDS_EDITOR_RELEASE_ASK      17336   // may the media files be closed while inactive?
#define IDS_EDITOR_BUSY             17337   // the media files cannot be released now
#define IDS_IMAGEEDITOR_NONE        17338   // "No path for Plarine"
#define IDS_IMAGEEDITOR_CANTOPEN    17340   // the image editor did not start (its path, the reason)

// Track and media commands.
#define IDS_REPLACE_MEDIA_TITLE     16354   // "Replace Media File: %s"
#define IDS_REPLACE_MEDIA_ERROR     16355   // "There was an error opening the file."
#define IDS_REPLACE_MEDIA_STREAMS   16359   // the new file lacks the streams the media's events play
