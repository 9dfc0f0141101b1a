// Resource ids of the mixer's windows: the Surround Panner's texts.
#pragma once

// The header's automation suffixes and the texts of an empty panner.
#define IDS_PANNER_TRIM             16491
#define IDS_PANNER_AUTOMATION       16492
#define IDS_PANNER_NO_TARGET        18075
#define IDS_PANNER_NO_SURROUND      18076

#define IDS_PANNER_TITLE            18200
#define IDS_PANNER_CENTER           18201
#define IDS_PANNER_SMOOTHNESS       18202
// What the label and value columns are measured by.
#define IDS_PANNER_CENTER_WIDTH     18203
#define IDS_PANNER_SMOOTH_WIDTH     18204
#define IDS_PANNER_DB_WIDTH         18205
#define IDS_PANNER_PERCENT_WIDTH    18206
#define IDS_PANNER_PERCENT          18207
#define IDS_PANNER_LFE              18208
// The toolbar: the move-mode buttons' labels and every button's tooltip.
#define IDS_PANNER_BTN_FREE         18209
#define IDS_PANNER_BTN_X            18210
#define IDS_PANNER_BTN_Y            18211
#define IDS_PANNER_TIP_FREE         18212
#define IDS_PANNER_TIP_X            18213
#define IDS_PANNER_TIP_Y            18214
#define IDS_PANNER_TIP_LFE          18215
// The pan models' names, by model (0 .. 5).
#define IDS_PANNER_MODEL_FIRST      18220
#define IDS_PANNER_MODEL_COUNT      6

// The Mixer's output-port menu of a 5.1 master: its submenus.
#define IDS_MIXER_FRONT_SURROUND    18051
#define IDS_MIXER_GROUP_SURROUND    18054
#define IDS_MIXER_GROUP_CHANNEL     18055
#define IDS_MIXER_GROUP_PAIR        18056
