// The toolbars' button table.
#include "shell/toolbar_buttons.h"

#include <iterator>

namespace {

// Image, command, state, style; the main commands, then the keyframe and Trimmer commands.
const TBBUTTON kButtons[] = {
    {0, 0, TBSTATE_ENABLED, 0x01, {}, 0, 0},   // separator
    {0, 32155, TBSTATE_ENABLED, 0x10, {}, 0, 0},   // New
    {1, 32130, TBSTATE_ENABLED, 0x10, {}, 0, 0},   // Open
    {2, 32132, TBSTATE_ENABLED, 0x10, {}, 0, 0},   // Save
    {3, 32133, TBSTATE_ENABLED, 0x10, {}, 0, 0},   // Save As
    {122, 32134, TBSTATE_ENABLED, 0x10, {}, 0, 0},   // Render As
    {7, 32141, TBSTATE_ENABLED, 0x10, {}, 0, 0},   // Properties
    {11, 32159, TBSTATE_ENABLED, 0x18, {}, 0, 0},   // Undo
    {12, 32160, TBSTATE_ENABLED, 0x18, {}, 0, 0},   // Redo
    {14, 32162, TBSTATE_ENABLED, 0x10, {}, 0, 0},   // Cut
    {15, 32163, TBSTATE_ENABLED, 0x10, {}, 0, 0},   // Copy
    {16, 32164, TBSTATE_ENABLED, 0x10, {}, 0, 0},   // Paste
    {17, 32166, TBSTATE_ENABLED, 0x10, {}, 0, 0},   // Delete
    {19, 32165, TBSTATE_ENABLED, 0x10, {}, 0, 0},   // Trim/Crop
    {20, 32173, TBSTATE_ENABLED, 0x12, {}, 0, 0},   // Lock Event
    {28, 32174, TBSTATE_ENABLED, 0x12, {}, 0, 0},   // Automatic Crossfades
    {0, 0, TBSTATE_ENABLED, 0x01, {}, 0, 0},   // separator
    {29, 32309, TBSTATE_ENABLED, 0x12, {}, 0, 0},   // Enable Snapping (Hold Shift to Override)
    {32, 32178, TBSTATE_ENABLED, 0x16, {}, 0, 0},   // Normal Edit Tool
    {33, 32179, TBSTATE_ENABLED, 0x16, {}, 0, 0},   // Envelope Edit Tool
    {34, 32180, TBSTATE_ENABLED, 0x16, {}, 0, 0},   // Selection Edit Tool
    {35, 32181, TBSTATE_ENABLED, 0x16, {}, 0, 0},   // Zoom Edit Tool
    {43, 31001, TBSTATE_ENABLED, 0x10, {}, 0, 0},   // Play
    {44, 31003, TBSTATE_ENABLED, 0x10, {}, 0, 0},   // Pause
    {45, 31002, TBSTATE_ENABLED, 0x10, {}, 0, 0},   // Stop
    {46, 31005, TBSTATE_ENABLED, 0x10, {}, 0, 0},   // Go to Start
    {47, 31004, TBSTATE_ENABLED, 0x10, {}, 0, 0},   // Skip Backward
    {48, 31007, TBSTATE_ENABLED, 0x10, {}, 0, 0},   // Skip Forward
    {49, 31006, TBSTATE_ENABLED, 0x10, {}, 0, 0},   // Go to End
    {42, 31008, TBSTATE_ENABLED, 0x10, {}, 0, 0},   // Play From Start
    {40, 31010, TBSTATE_ENABLED, 0x10, {}, 0, 0},   // Record
    {38, 31015, TBSTATE_ENABLED, 0x12, {}, 0, 0},   // Loop Playback
    {21, 32169, TBSTATE_ENABLED, 0x10, {}, 0, 0},   // New Audio Track
    {51, 40100, TBSTATE_ENABLED, 0x12, {}, 0, 0},   // Show Volume Envelopes
    {52, 40101, TBSTATE_ENABLED, 0x12, {}, 0, 0},   // Show Pan Envelopes
    {82, 32680, TBSTATE_ENABLED, 0x12, {}, 0, 0},   // Trigger from MIDI Timecode
    {80, 32681, TBSTATE_ENABLED, 0x12, {}, 0, 0},   // Generate MIDI Timecode
    {81, 32683, TBSTATE_ENABLED, 0x12, {}, 0, 0},   // Generate MIDI Clock
    {27, 32326, TBSTATE_ENABLED, 0x10, {}, 0, 0},   // Open in Audio Editor
    {86, 32651, TBSTATE_ENABLED, 0x12, {}, 0, 0},   // What's This Help
    {96, 32783, TBSTATE_ENABLED, 0x12, {}, 0, 0},   // Metronome
    {24, 32176, TBSTATE_ENABLED, 0x12, {}, 0, 0},   // Lock Envelopes to Events
    {26, 32186, TBSTATE_ENABLED, 0x10, {}, 0, 0},   // Capture Video
    {113, 32177, TBSTATE_ENABLED, 0x10, {}, 0, 0},   // Ignore Event Grouping
    {56, 40047, TBSTATE_ENABLED, 0x10, {}, 0, 0},   // Get Media from the Web
    {114, 32698, TBSTATE_ENABLED, 0x10, {}, 0, 0},   // Insert Bus
    {105, 32369, TBSTATE_ENABLED, 0x10, {}, 0, 0},   // Insert Text
    {22, 32170, TBSTATE_ENABLED, 0x10, {}, 0, 0},   // New Video Track
    {83, 32302, TBSTATE_ENABLED, 0x12, {}, 0, 0},   // Mute All Audio Tracks
    {84, 32303, TBSTATE_ENABLED, 0x12, {}, 0, 0},   // Mute All Video Tracks
    {118, 32865, TBSTATE_ENABLED, 0x10, {}, 0, 0},   // Get Photo...
    {119, 32622, TBSTATE_ENABLED, 0x10, {}, 0, 0},   // Extract Audio from CD...
    {133, 32305, TBSTATE_ENABLED, 0x10, {}, 0, 0},   // Quantize to Frames
    {117, 32866, TBSTATE_ENABLED, 0x10, {}, 0, 0},   // Import Media...
    {134, 32550, TBSTATE_ENABLED, 0x1a, {}, 0, 0},   // Auto Ripple
    {39, 32314, TBSTATE_ENABLED, 0x12, {}, 0, 0},   // Bypass All Audio FX
    {54, 32315, TBSTATE_ENABLED, 0x12, {}, 0, 0},   // Quick Fade Audio Edits
    {13, 33037, TBSTATE_ENABLED, 0x12, {}, 0, 0},   // Auto Hide Docking Area
    {18, 33038, TBSTATE_ENABLED, 0x12, {}, 0, 0},   // Show Video Event Edge Frames During Edits
    {31, 33039, TBSTATE_ENABLED, 0x12, {}, 0, 0},   // Show Event Media Markers
    {126, 32623, TBSTATE_ENABLED, 0x10, {}, 0, 0},   // Burn Disc-at-Once Audio CD
    {41, 32310, TBSTATE_ENABLED, 0x12, {}, 0, 0},   // Snap to Grid
    {50, 32311, TBSTATE_ENABLED, 0x12, {}, 0, 0},   // Snap to Markers
    {99, 32722, TBSTATE_ENABLED, 0x12, {}, 0, 0},   // Sync Cursor
    {87, 32723, TBSTATE_ENABLED, 0x10, {}, 0, 0},   // First Keyframe
    {88, 32724, TBSTATE_ENABLED, 0x10, {}, 0, 0},   // Previous Keyframe
    {89, 32725, TBSTATE_ENABLED, 0x10, {}, 0, 0},   // Next Keyframe (Ctrl+Right)
    {90, 32726, TBSTATE_ENABLED, 0x10, {}, 0, 0},   // Last Keyframe
    {91, 32727, TBSTATE_ENABLED, 0x10, {}, 0, 0},   // Create Keyframe (Insert)
    {92, 32728, TBSTATE_ENABLED, 0x10, {}, 0, 0},   // Delete Keyframe (Delete)
    {93, 32745, TBSTATE_ENABLED, 0x10, {}, 0, 0},   // Add Media up to Cursor
    {94, 32744, TBSTATE_ENABLED, 0x10, {}, 0, 0},   // Add Media from Cursor
};

} // namespace

const TBBUTTON* Toolbar_FindButton(int command)
{
    for (const TBBUTTON& row : kButtons)
        if (row.idCommand == command)
            return &row;
    return nullptr;
}

int Toolbar_GetCommandImage(int command)
{
    if (command == 0)
        return -1;
    const TBBUTTON* row = Toolbar_FindButton(command);
    return row ? row->iBitmap : -1;
}

const TBBUTTON* Toolbar_GetButtonTable(int* count)
{
    if (count)
        *count = static_cast<int>(std::size(kButtons));
    return kButtons;
}
