// The descriptor rows of the preference record and its default image.
#include "include/prefs.h"
#include "resources/prefs_res.h"

#include <math.h>
#include <stddef.h>

namespace {

// NormalizePreferences gets the type back as typeFlags & 0xFF, so a type has to fit in the low
// byte and the PREFF_ flags have to stay above it. The cast is there because | promotes both
// operands to int.
constexpr uint16_t F(uint16_t type, uint16_t flags = 0)
{
    return static_cast<uint16_t>(type | flags);
}

// Position and size both come from the field's own declaration, so moving or resizing a field in
// tPREFS needs no change in its row. The type is written by hand and has to agree with the field.
// A nested name such as videoBackground.red works too, because offsetof and sizeof both accept it
// here.
#define PREF_ROW(desc, field, type, metric) \
    { desc, static_cast<uint32_t>(offsetof(tPREFS, field)), static_cast<uint32_t>(sizeof(tPREFS::field)), type, 0, 0, metric }
// A separator describes no bytes. Its size of 0 makes the text pass in NormalizePreferences skip
// it through row.size < 2. Code that walks the table has to expect these rows between the real
// ones, and they share one metric, so that number does not identify a single row.
#define PREF_SEPARATOR { L"", 0, 0, 0, 0, 0, PREFS_METRIC_SEPARATOR }
template <size_t N>
constexpr void CopyText(wchar_t (&dest)[N], const wchar_t* text)
{
    // The length N is deduced from the destination array, so the copy cannot run over its end: a
    // longer text is cut to N - 1 characters to leave room for the terminator. In an array of 4,
    // "Arial" would become "Ari".
    size_t i = 0;
    for (; text[i] && i + 1 < N; ++i)
        dest[i] = text[i];
    // The whole tail is zeroed rather than one terminator being set, so a short text copied over a
    // longer one leaves nothing of it behind, and equal texts give equal bytes over the full
    // length of the array.
    for (; i < N; ++i)
        dest[i] = 0;
}

constexpr uint32_t HexNibble(char c)
{
    // Letters are accepted in lower case only. "A" to "F", like other characters that are not
    // digits, count as 0 without an error, so a colour string has to be written in lower case.
    return c >= '0' && c <= '9' ? static_cast<uint32_t>(c - '0')
                                : c >= 'a' && c <= 'f' ? static_cast<uint32_t>(c - 'a' + 10) : 0u;
}

// Colours given as their stored bytes in hexadecimal (little-endian words).
template <size_t N>
constexpr void CopyColorBytes(uint32_t (&dest)[N], const char* hex)
{
    // Each element takes eight digits, so the string has to hold at least 8 * N of them; an array
    // of 8 colours needs 64 digits. When an array grows, its string has to grow with it.
    for (size_t i = 0; i < N; ++i) {
        uint32_t word = 0;
        for (size_t b = 0; b < 4; ++b) {
            const char* p = hex + (i * 4 + b) * 2;
            // Byte b of the text is placed 8 * b bits up, so the first pair of digits becomes the
            // lowest byte: "11223344" gives 0x44332211. Shifting the parts together, instead of
            // copying bytes over the word, keeps the function usable in a constant expression.
            word |= ((HexNibble(p[0]) << 4) | HexNibble(p[1])) << (8 * b);
        }
        dest[i] = word;
    }
}

// The zero class id: no plug-in. The standard effects that take the first three insert places come
// with the plug-ins.
constexpr wchar_t kNoClassId[] = L"{00000000-0000-0000-0000-000000000000}";

// The zero class id as text without braces, as device and effect ids are kept.
template <size_t N>
constexpr void CopyBareClassId(wchar_t (&dest)[N])
{
    // Starting one character in drops the opening brace. The 36 characters of the id then fill
    // places 0 to 35 and the closing brace would land at 36, where the next line puts the
    // terminator. The destination therefore needs at least 37 characters.
    CopyText(dest, kNoClassId + 1);
    dest[36] = 0;
}

// The result is used twice below, for the defaults that stay constant and for the live record, so
// both start out equal. Being constexpr, the function can be evaluated by the compiler, which lets
// the two globals hold their values before code that runs at start-up looks at them.
constexpr tPREFS BuildDefaultPrefs()
{
    // The empty braces set every field to zero first, so a field without a line below defaults to
    // 0, to false or to an empty text. defaultBusCount, running, eHistogram and the MIDI device
    // names are examples. Only defaults other than zero need a line here.
    tPREFS p{};
    // The size has no row in g_PrefDescTable, so it is set here and not described as a preference.
    // PREFS_SIZE is also the limit NormalizePreferences tests each text row against before it
    // writes a terminator into the record.
    p.cbSize = PREFS_SIZE;
    // NormalizePreferences writes the same constant again, so a record loaded with an older
    // version number carries the current one after normalising. Code that needs the stored number
    // has to read it before that.
    p.version = PREFS_VERSION;
    p.minSplashTime = 3000;
    p.useScrollWindowEx = 1;
    // This has an effect only while lastProject holds a path. NormalizePreferences empties that
    // path when it finds the running flag set in the record and then clears the flag, so a project
    // is not named again after a run that left the flag behind.
    p.openLastProject = 1;
    p.enableRecentFiles = 1;
    p.recentFullPaths = 1;
    // The range row for metric 10070 allows 1 to 9 and serves both normalising and the page's
    // field. A count of 0 is raised to 1 there; hiding the list is the task of enableRecentFiles,
    // which is a separate switch.
    p.maxRecentFiles = 6;
    p.defaultTimeFormat = 6;
    p.defaultTimeSignature = 0x40004;
    // Normalising keeps this rate between 2000 and 192000, the same limits as for the project's
    // and the engine's rates. The three are separate fields and nothing in NormalizePreferences
    // makes them equal.
    p.defaultSampleRate = 44100;
    p.defaultTempo = 120.0;
    // The NTSC rate is written as a quotient so that the double comes as near to it as it can,
    // about 29.97003. The rounded 29.97 would drift by roughly one frame in 1,000,000, which adds
    // up when long positions are turned into frame numbers.
    p.defaultFrameRate = 30000.0 / 1001.0;
    p.mouseWheel = 1;
    p.modalResultIndex = 20;
    p.enableAutoSave = 1;
    // The row's label gives the unit as milliseconds, so 300000 is five minutes. The interval
    // counts only together with the switch on the line before, which is stored under a metric of
    // its own.
    p.autoSaveInterval = 300000;
    // NormalizePreferences accepts 0 or a power of two and otherwise puts this default back. The
    // default therefore has to pass the same test: 1024 & 1023 is 0, so it does. A default such as
    // 1000 would be written back on each normalising without ever passing.
    p.meterFloor = 1024;
    // Only two values survive normalising: 8388608 is kept, and whatever else is found becomes
    // 32768. A third range would need a change in NormalizePreferences as well as here.
    p.meterRange = 32768;
    // Both dock heights are kept between 0 and 16384 by their range rows, as are the left and
    // right margins, which have no line here and so start at 0.
    p.dockHeightTop = 350;
    p.dockHeightBottom = 350;
    p.enableThemes = 1;
    // Ids run from 0 to 9. NormalizePreferences first folds a stored number of 100 or more by (id
    // % 100) / 10, so 130 becomes 3, and clamps afterwards. Clamping first would turn each such
    // number into 9.
    p.skinId = 1;
    p.newMenus = 1;
    p.unloadExtPreviewOnFocusLoss = 1;
    p.closeMediaWhenInactive = 1;
    // This is a bare folder name, not a full path. Prefs_ValidateFolders does not handle this
    // field, so the name stays relative after normalising, whereas a relative name in tempFolder
    // or recordPath would be replaced.
    CopyText(p.videoPluginPath, L"Video Plug-Ins");
    // The adjacent literals are joined into one string, read eight digits at a time in the order
    // of the array. Removing a colour from the middle shifts the ones after it to other places, so
    // an entry is better replaced than deleted.
    CopyColorBytes(p.envelopeColors,
                   "7f7fff00ff453f006ad37f0069ee63008bffc5007cc4a100bf7fd3007c4379009a2bb500cf57d800b8693c00"
                   "d8bb5700f2e1ae00eb9c2800602b18009a160000f5e5d10061000400a5531700703a1f007f7fff00ff453f00"
                   "6ad37f00bf7fd300b8693c00bf7fd30032f0ff000000000000000000000000000000000000000000");
    // These colours are a block of their own, stored under another metric than the envelope
    // colours. Both rows carry PREFF_ALWAYSSAVE, which most rows lack, so their treatment on
    // saving can differ from that of a plain value.
    CopyColorBytes(p.trackColors, "5973a8007c344100599ca8005d41810033897c007c763400415e810059a86900");
    // The two track heights have separate metrics and start out equal. Both lie above
    // minTrackHeightForEnvelopes, which is 40 below; lowering them under that value also affects
    // what that limit is compared with.
    p.defaultAudioTrackHeight = 64;
    p.defaultVideoTrackHeight = 64;
    p.insertTracksAtTop = 1;
    p.keepAspect = 1;
    p.loopEvents = 1;
    // The switch and the length are independent fields: turning the fade off leaves the length in
    // the record, so the length is still there when the fade is turned on again.
    p.audioQuickFade = 1;
    // Times in the record count units of 100 nanoseconds. The page's field for this metric
    // multiplies milliseconds by 10000, so 100000 shows as 10 ms. Normalising allows 0 to
    // 20000000, which is 2000 ms, while the field itself does not go below 1 ms.
    p.audioQuickFadeLength = 100000;
    // Video quick fades are always off: the length keeps the 0 that loading leaves, so an untouched record
    // saves nothing for it.
    p.defVideoStillLength = 50000000;
    p.resampleQuality = 1;
    p.lowPassEnable = 1;
    p.lowPassCutoff = 120;
    p.lowPassOrder = 1;
    p.emptyClipboardOnClose = 1;
    // The value is pi / 4, which is 45 degrees in radians. The row has no range, so normalising
    // leaves whatever angle is stored.
    p.defaultFieldOfView = 0.7853981633974483;
    p.defEnvVideoASRType = 4;
    p.defEnvAudioASRType = 2;
    // By the labels of the rows, state 0 is off, 1 is read and 2 is write, so audio and video
    // automation both start in the write state. The two groups have separate fields, and changing
    // one does not change the other.
    p.aAutomationState = 2;
    p.vAutomationState = 2;
    p.recordInputMonitoring = 1;
    // The volume is a gain, so 1.0 leaves the level as it is. Its range row allows 0 to 2, which
    // is silence up to twice the amplitude, or about 6 dB above the original.
    p.defaultTrackVolume = 1.0f;
    p.defaultTrackPan3 = 1.0f;
    // 0x37 is 55, the same mask that surroundSpeakerMask gets further down in decimal. In binary
    // it is 110111, so bit 3 is the one left clear among the lowest six. The two defaults agree
    // only because both lines say so.
    p.defaultSpeakerMask = 0x37;
    p.defaultCompositeMode = 4;
    p.videoRenderQuality = 3;
    // Metric 10182 is kept between 1 and 4, so 0 is not a quality that survives normalising. The
    // row stores the value as PREFT_HEX although it is a small number.
    p.videoPreviewQuality = 2;
    p.videoRenderOption1 = 1;
    p.videoPixelType = 28;
    // The frame of 720 by 480, the pixel aspect of 10/11 below, the rate of 30000/1001 and the
    // template text "NTSC DV" describe one video format. They are separate preferences and nothing
    // here ties them together, so a change to one calls for a look at the others.
    p.defVidRenderWidth = 720;
    p.defVidRenderHeight = 480;
    p.videoFieldOrder = 2;
    p.videoSwitch1 = 1;
    p.videoSwitch2 = 1;
    p.videoSwitch3 = 1;
    p.videoDeinterlace = 1;
    // Mode 1 goes with masterChannels set to 2. In NormalizePreferences a mode of 2 keeps 3 to 6
    // channels, and with the other mode the count is forced back to 2. The mode itself is clamped
    // to 1 or 2 before that choice is made.
    p.masterMode = 1;
    // Written as a quotient for the same precision as the frame rate: 10/11 is 0.909090..., which
    // a short decimal would round. Pixels are narrower than high, so 720 of them are as wide as
    // about 654.5 square ones.
    p.videoPixelAspect = 10.0 / 11.0;
    p.videoRenderOption2 = 0.1;
    // The range row allows up to 32 buses. defaultBusCount keeps the 0 from the initialisation;
    // normalising lowers it to maxBusCount when it is larger, and does so after maxBusCount itself
    // is clamped, so the comparison uses a valid limit.
    p.maxBusCount = 26;
    // The text has 38 characters with its braces, which leaves place 39 of the field for the
    // terminator NormalizePreferences sets. That function also tries to parse these four fields as
    // class ids and to map each to its present id, so they need the braced form.
    CopyText(p.insertEffect1, kNoClassId);
    CopyText(p.insertEffect2, kNoClassId);
    CopyText(p.insertEffect3, kNoClassId);
    CopyText(p.insertEffect4, kNoClassId);
    // This field and the other ids set by CopyBareClassId hold the form without braces. Comparing
    // them directly with a braced id, as in the insert effects, would find no match even for the
    // same class.
    CopyBareClassId(p.compositorClsid);
    // The two fade colours start as opaque white and opaque black. The remaining colours of this
    // type, such as videoBackground and eventColor, have no line here, so their four parts are 0,
    // alpha included.
    p.fadeTopColor = {1.0f, 1.0f, 1.0f, 1.0f};
    p.fadeBottomColor = {0.0f, 0.0f, 0.0f, 1.0f};
    // The value is only free with a surround master. While masterMode is 1, normalising writes 2
    // over whatever is stored, so a different default on this line would not outlast the first
    // normalising.
    p.masterChannels = 2;
    p.midiDriverType = 1;
    // The project's depth is kept between 8 and 24 bits. It is not the depth the engine works in,
    // which is a field of its own and is set to 32 below, outside these limits.
    p.projectBitsPerSample = 16;
    p.projectSampleRate = 44100;
    p.pref10144 = 3;
    // The two reserved fields have no row in g_PrefDescTable, so code that goes through the table
    // does not see them. Their values come from this default image alone as far as the table is
    // concerned.
    p.reserved7132 = 3;
    p.reserved7136 = 3;
    // The sixteen low bits are all set, which is also the upper end of the range kept for metric
    // 10001. Because that range is a plain number range, a flag above bit 15 would make the value
    // larger than 0xFFFF and clamping would change the other bits too.
    p.timelineFlags = 0xFFFF;
    p.followPlayback = 1;
    p.enableSnapping = 1;
    p.quantizeToFrames = 1;
    p.snapToMarkers = 1;
    p.minimumVisibleGrid = 9;
    p.snapCursorToGrid = 1;
    // NormalizePreferences sets this to 1 each time, so a stored 0 does not last. The row in the
    // table still gives the field a name and a metric.
    p.newTransitionSemantics = 1;
    p.cachePeaksOnEvents = 1;
    // One refresh every 33 ms makes about 30 in a second. The processor meter on the next line has
    // its own interval of 100 ms, about 10 in a second.
    p.meterRefreshRateMs = 33;
    p.cpuMeterThrottleMs = 100;
    p.smoothScrollTrimmer = 1;
    p.tvDeferKeyDelayMillisec = 500;
    p.eventSatLumNormalMode = 0x0001D4C0;
    p.eventSatLumEnvMode = 0x0001D4C0;
    p.envelopeSatLumNormalMode = 0x0001D560;
    p.envelopeSatLumEnvMode = 0x0001D560;
    p.emptyTrackColor = 0x0400000F;
    p.eventOutlineColor = 0xFFFFFFFF;
    // The six colours follow the order in which the curve codes are named for
    // NormalizePreferences: hold, linear, fast, slow, smooth and sharp. Each sets a different
    // combination of the three low bytes to full, so no two kinds of keyframe look alike.
    p.keyframeHoldColor = 0x000000FF;
    p.keyframeLinearColor = 0x0000FF00;
    p.keyframeFastColor = 0x00FF0000;
    p.keyframeSlowColor = 0x0000FFFF;
    p.keyframeSmoothColor = 0x00FF00FF;
    p.keyframeSharpColor = 0x00FFFF00;
    CopyText(p.fontForTimeDisplay, L"Arial");
    // The middle byte is green whichever end red is counted from, so this is pure green, and the
    // background on the next line is black.
    p.timeTextColor = 0x0000FF00;
    p.timeBackgroundColor = 0x00000000;
    p.timeDisplayLazyPaint = 1;
    p.timeDisplayPaintOffscreen = 1;
    p.timeDisplayWidthChars = 12;
    p.rippleMarkers = 1;
    p.lockEnvelopesToEvents = 1;
    p.envelopeFollowType = 1;
    p.autoCrossfade = 1;
    // In units of 100 nanoseconds this is 60 ms. Normalising allows 0 up to 1000000000, which is
    // 100 seconds.
    p.envelopeFollowSnapMin = 600000;
    // Like pref10089 and headerWidth, this is kept between 2 and 16384. The lower end is not 0, so
    // a width stored as 0 comes back as 2; whether the list is minimised is held in
    // trackListMinimized instead.
    p.trackListWidth = 250;
    p.pref10089 = 160;
    p.headerWidth = 140;
    // This and pref10464 are kept between 0 and 1. They are stored as single precision reals,
    // while the neighbouring sizes are whole numbers, so they do not share the limits of those
    // sizes.
    p.pref10355 = 0.275f;
    p.pref10464 = 0.5f;
    p.vortsDragOffset = 10;
    p.showTakeNames = 1;
    // NormalizePreferences copies this switch into drawVideoFrames. The two are both 1 here, so
    // normalising the untouched defaults changes neither, and setting drawVideoFrames alone has no
    // lasting effect.
    p.drawWaveforms = 1;
    p.dragTransparency = 128;
    // All 32 bits are set in each of these masks, so a bit that nobody has cleared reads as set,
    // including bits that have no use yet. Of the five rows, the one for keyframeLaneMask alone
    // carries PREFF_ALWAYSSAVE.
    p.trackEnvelopeMask = 0xFFFFFFFF;
    p.videoBusEnvelopeMask = 0xFFFFFFFF;
    p.eventEnvelopeMask = 0xFFFFFFFF;
    p.fxEnvelopeMask = 0xFFFFFFFF;
    p.keyframeLaneMask = 0xFFFFFFFF;
    p.defaultSendLevel = 1.0f;
    p.drawEventData = 1;
    p.drawNormalizedWaves = 1;
    // The record holds a gain, while the page shows tenths of a decibel. 0.98 is about -0.18 dB.
    // The page goes down to -120, which is -12 dB or a gain of about 0.251, and so stays just
    // inside the 0.25 that normalising allows.
    p.normalizeLevel = 0.98f;
    p.normalPeakRatio = 1.0f;
    p.superPeakRatio = 4.0f;
    p.initVideoOnStartup = 1;
    // This has to equal drawWaveforms above: normalising derives it from there, and a different
    // default would make the normalised record differ from the default image.
    p.drawVideoFrames = 1;
    p.failedVideoDrawColor = 0x00808080;
    p.videoFrameNumFormat = 2;
    p.animateVideoEvents = 1;
    p.defaultCachedThumbnailsPerEvent = 8;
    // The lower limit is not fixed: NormalizePreferences adds the height of the UI font to the 2
    // of the range row. With a font 13 pixels high, the least height would be 15. A large enough
    // font can therefore raise even this default.
    p.thumbnailHeight = 40;
    // A stored 2 is turned into 1 by NormalizePreferences, and other values pass through there.
    // The default is already the value that 2 would be changed to.
    p.previewProjectSize = 1;
    p.previewShowStatusBar = 1;
    p.videoPreviewShowTransport = 1;
    // The page shows milliseconds, with 10000 units in each, so 2500000 appears as 250. The row
    // allows 0 to 60000 ms for both the field and normalising.
    p.defaultTransitionSize = 2500000;
    p.autoOverlapCutConversions = 1;
    // The three standard and five recent transitions begin with the zero class id instead of an
    // empty text, so each field holds a complete, parsable id from the start. Unlike the insert
    // effects, they are not mapped to newer ids in NormalizePreferences.
    CopyText(p.standardTransition1, kNoClassId);
    CopyText(p.standardTransition2, kNoClassId);
    CopyText(p.standardTransition3, kNoClassId);
    CopyText(p.mruTransition1, kNoClassId);
    CopyText(p.mruTransition2, kNoClassId);
    CopyText(p.mruTransition3, kNoClassId);
    CopyText(p.mruTransition4, kNoClassId);
    CopyText(p.mruTransition5, kNoClassId);
    // The extension is stored without a dot, so code that builds a file name from it has to supply
    // one.
    CopyText(p.lastRenderExtension, L"wav");
    // Without these lines the five type indexes would be 0 from the initialisation, which is a
    // real position in a list that counts from 0; -1 cannot be mistaken for one. The template
    // texts that go with them start out empty.
    p.renderTypeIndex = -1;
    p.renderTrackTypeIndex = -1;
    p.previewTypeIndex = -1;
    p.prerenderTypeIndex = -1;
    p.eventRenderTypeIndex = -1;
    // Like thumbnailHeight, this value has a lower limit of 2 plus the height of the UI font,
    // worked out anew in each normalising, and an upper limit of 16384.
    p.pref10257 = 40;
    p.useTimeSetEventInVideoRender = 1;
    p.videoSeekScrubUpdateInterval = 100;
    p.pasteRepeatMaximumCount = 100;
    p.showPostRecordDialog = 1;
    p.undoFxParameterChanges = 1;
    p.closePortsOnFocusLoss = 1;
    p.masterShowPreviewFader = 1;
    p.masterShowFX = 1;
    p.trkBasedRecordInputMonitoring = 1;
    p.surroundCenter = 1.0f;
    p.surroundSpeakerMask = 55;
    p.pasteRepeatEvenSpacing = 1;
    // The count starts at 2, well below the pasteRepeatMaximumCount of 100 set above.
    // NormalizePreferences does not compare the two, so it does not lower a count that exceeds the
    // maximum.
    p.pasteRepeatObjectCount = 2;
    // The row for this spacing is PREFT_DOUBLE, whereas the lengths on the next lines are
    // PREFT_TIME. The whole number written here is converted to the field's own type without loss.
    p.pasteRepeatDefaultSpacing = 10000000;
    // In units of 100 nanoseconds this is 10 seconds, and the 20000000 on the next line is 2
    // seconds. Neither has a range row, so normalising does not limit them.
    p.minProjectDisplayLength = 100000000;
    p.playPastEndOfProject = 20000000;
    p.mixerMeterFloor = -60;
    p.editDetailsView = 2;
    p.moveSelectionOnEdit = 1;
    p.minTrackHeightForEnvelopes = 40;
    p.snapWidthInPixels = 7;
    p.defaultHorzZoom = 15;
    p.dragScrollRate = 25;
    p.selectionMode = 1;
    p.showMarkers = 1;
    p.showRegions = 1;
    p.showTrackEnvelopes = 1;
    p.showEventEnvelopes = 1;
    p.showASRs = 1;
    p.showXFadeMode = 1;
    p.showSnapMarks = 1;
    p.showMediaMarkers = 1;
    // This value is derived: NormalizePreferences computes mixerCircbufMultiplier * engineLatency
    // / 2 and overwrites it. With the defaults that is 2 * 3500000 / 2 = 3500000, so the line has
    // to change along with the two below it. A multiplier of 4 would give 7000000.
    p.engineBufferTime = 3500000;
    // 3500000 units are 350 ms. The trackbar of the Audio Device page counts steps of 100000
    // units, so it stands at 35 of 100. Normalising clamps the latency before it computes the
    // buffer time, so a wild stored number does not reach the product.
    p.engineLatency = 3500000;
    // The range is 2 to 10. The formula for the buffer time divides by 2, so the smallest
    // multiplier makes the buffer exactly as long as the latency and it can never be shorter.
    p.mixerCircbufMultiplier = 2;
    p.trackBufferInitialSize = 23148;
    // Two seconds, the upper end of the range for metric 10188, which starts at 100000 or 10 ms.
    p.previewBufferTime = 20000000;
    // 50 ms. Its own range has no upper end; instead NormalizePreferences lowers it to
    // previewBufferTime when it is larger. With a buffer time of 300000, this default would become
    // 300000. The buffer time is clamped first, so it can serve as the limit.
    p.previewMinBufferTime = 500000;
    p.allowRecordPunchIn = 1;
    p.createPeakFilesDuringRecord = 1;
    p.realTimePeakBufferSize = 65536;
    p.realTimePeakBufferFrameSize = 512;
    p.recordBufferAllocationGranularity = 65536;
    p.pref10223 = 1;
    p.try24BitPackedFirstOnPlay = 1;
    p.try24BitPackedFirstOnRec = 1;
    p.playWhileRecordingSRP = 1;
    // The range kept for metric 10281 is 2 to 199. A stored 0 therefore becomes 2 and does not
    // switch effects off.
    p.maxNumberOfFXPerGraph = 32;
    p.recordBufSize = 49152;
    // The row uses PREFT_TIME although the value counts bytes, so the factor of 10000 per
    // millisecond does not apply. Two thousand million bytes lie below 2147483648, the point where
    // a signed 32-bit size would overflow.
    p.bytesBeforeWritingRIFF64 = 2000000000;
    p.allowAnyFXAsTrackInsert = 1;
    // The switch and the depth on the next line belong together: a bus feeding another bus is one
    // level of indirection, and five are allowed. The depth has no range row, so normalising
    // leaves it alone.
    p.allowBusToBusAssignments = 1;
    p.maxLevelOfBusIndirection = 5;
    p.engineFormatTag = 3;
    p.useMediaFormatOnCopyExternal = 1;
    // The engine's depth and format tag have no range rows, so normalising does not touch them.
    // Only its sample rate is kept in range, between 2000 and 192000.
    p.engineBitsPerSample = 32;
    p.engineSampleRate = 44100;
    p.engineChannels = 2;
    p.meterBufferSize = 2048;
    p.meterPeakSampleSize = 512;
    p.defaultPreviewLevel = 1.0f;
    p.pref10441 = 1;
    p.pref10446 = 2;   // the waveform shows while recording
    p.useDefaultTicks = 1;
    // MIDI device numbers of Windows count from 0, so the 0 from the initialisation would name the
    // first device. The outputs and the control surface below need -1 for the same reason. The
    // device names kept beside these numbers start out empty.
    p.mtcInputDevice = -1;
    p.mtcInputSMPTEFormat = 1;
    // The delay is 2000 ms. The page's field takes 1000 to 5000 ms, but its row is for the field
    // alone, so normalising does not force a stored value into that span.
    p.mtcInputFrameOffSet = 20000000;
    p.mtcInputFreeWheel = 1;
    // Two seconds, shown as 2000 in a field that goes up to 20000. The slack on the next line is
    // 200 ms in a field that ends at 1000, so the two have different limits although they share
    // the unit.
    p.mtcInputFreeWheelTime = 20000000;
    p.mtcInputFreeWheelSlack = 2000000;
    p.mtcInputQuarterFrameToLock = 4;
    p.mtcOutputDevice = -1;
    p.mtcOutputSMPTEFormat = 1;
    p.mtcOutputUseInternalTimer = 1;
    p.mtcOutputSendFFMsgs = 1;
    p.mtcOutputTimerRes = 1;
    p.mtcOutputTimerPer = 10;
    p.mclkOutputDevice = -1;
    // The clock has a tempo of its own. It starts at the same 120 as defaultTempo, but changing
    // one default does not change the other.
    p.mclkOutputTempo = 120.0;
    // 251 is 0xFB, the status byte of the MIDI Continue message; Start is 250. Continue resumes
    // from the current song position, which fits the next line's switch for sending a song
    // position at the start.
    p.mclkOutputStartMsg = 251;
    p.mclkOutputStartSPP = 1;
    // The field is already 0 from the initialisation. The line sets it apart from the switch
    // before it: by the rows' labels, the one concerns the start and the other sending in general.
    p.mclkOutputSendSPP = 0;
    p.mclkOutputUseInternalTimer = 1;
    p.mclkOutputTimerRes = 1;
    p.mclkOutputTimerPer = 10;
    p.ctrlSurfaceInputDevice = -1;
    p.ctrlSurfaceOutputDevice = -1;
    p.readerMaxOutstandingIOs = 32;
    // 0x30000 is 196608 bytes, or 192 KiB. Rendering has its own buffer size with the same
    // default, so a change meant for both has to be made on two lines.
    p.readerBufferSizeBytes = 0x00030000;
    p.readerRenderingBufferSizeBytes = 0x00030000;
    // 9 MiB, which is 48 buffers of the default size. Normalising keeps at least 8 MiB and at most
    // half the usable memory less 8 MiB: with 2048 MB that is 2048 / 2 - 8 = 1016 MiB. When that
    // result falls below the minimum, no upper limit is applied.
    p.readerPoolMinSizeBytes = 0x00900000;
    // 3 MiB, or 16 buffers of 192 KiB, so the pool grows by whole buffers. If the buffer size
    // changes, a step that is a multiple of it keeps this true.
    p.readerPoolGrowSizeBytes = 0x00300000;
    // 64 MiB, and twice as much for rendering on the next line. NormalizePreferences limits the
    // pool's minimum but does not compare it with these two, so a raised minimum can call for a
    // raised limit.
    p.readerPoolLimitBytes = 0x04000000;
    p.readerRenderingPoolLimitBytes = 0x08000000;
    p.pref10180 = 1;
    p.pref10181 = 1;
    // Safe areas are fractions, so this is 10 per cent and the title area 20. NormalizePreferences
    // takes a value of 1 or more as per cent and turns 10 into 0.1. Since these defaults also
    // replace a value that cannot be repaired, they have to be below 1.
    p.actionSafeArea = 0.1;
    p.titleSafeArea = 0.2;
    // The page accepts 0 to 20 divisions in each direction. Those rows are for the fields only, so
    // a number from the store is not clamped in NormalizePreferences.
    p.gridDivisionsX = 10;
    p.gridDivisionsY = 10;
    p.fullScreenMode = 1;
    p.confirmMediaDelete = 1;
    p.trimmerHistoryNameFirst = 1;
    p.trimmerUsesMediaFrameRate = 1;
    p.trimmerVideoAudioRelativeHeights = 1;
    p.trimmerNonDataArea = 1;
    // Video frames are read as the file stores them unless this is switched off.
    p.videoDecompressFull = 1;
    // The stored default; normalisation then derives it from "Event Group Selection".
    p.defaultEventGroupFlags = 3;
    p.autoCleanPreviewFolder = 1;
    // The label gives the unit as megabytes. The limit works together with the switch on the line
    // before, and the two are stored under neighbouring metrics, 10370 and 10371.
    p.minMBToTriggerPreviewDriveCleanup = 200;
    p.showZarnVideoPlugInsOnly = 1;
    p.saveMarkers = 1;
    p.renderProgressInPreview = 1;
    p.updatePreviewEveryXFrames = 5;
    p.keepPrerenders = 1;
    p.crushDraggedEventsToBottom = 1;
    // By the row's label, 2 loads all and 0 loads none. The value has no range row, so another
    // number is not corrected in normalising.
    p.loopImportMethod = 2;
    p.cdBurnSpeed = 65535;
    // The device numbers start at -1, as 0 is itself a usable number. Each group has three numbers
    // and three texts; the texts have no lines here and start out empty.
    p.cdBurnDeviceA = -1;
    p.cdBurnDeviceB = -1;
    p.cdBurnDeviceC = -1;
    p.cdExtractSpeed = 65535;
    p.cdExtractDeviceA = -1;
    p.cdExtractDeviceB = -1;
    p.cdExtractDeviceC = -1;
    p.cdExtractOptimisation = 3;
    p.cdSwitch1 = 1;
    p.createAudioProxyFiles = 1;
    p.enableInverseTelecine = 1;
    p.multimediaKeys = 1;
    // With no overlay device, normalising leaves overlayOff and overlaySwitch as they are. Another
    // number than -1 makes it clear both of them.
    p.overlayDevice = -1;
    // The switch survives normalising only while overlayDevice is -1 and overlayOff is 0, as they
    // are here. While it is on, eHistogram is forced to 0, so a default other than 0 for the
    // histogram would be lost unless this line changed too.
    p.overlaySwitch = 1;
    p.showEventButtons = 1;
    CopyBareClassId(p.videoDeviceClsid);
    p.renameNewMarkers = 1;
    CopyText(p.pref10430, kNoClassId);
    // This is one of the switches the file-I/O manager keeps. Its row is PREFF_NOTSTORED, and the
    // manager's fallback for an unset switch is also 1, so the record starts with the same answer
    // the manager would give. A change here has to be made in kFileIOSettings as well.
    p.ignoreThirdPartyDv = 1;
    p.projectBackups = 1;
    p.preservePitch = 1;
    p.recompressEditedFrames = 1;
    p.enableVideoPreviewCachedDrawing = 1;
    p.cxTransitionPaneSplitter = 200;
    p.cxVideoFxPaneSplitter = 200;
    p.cxMediaPoolPaneSplitter = 200;
    p.fCreateNewGeneratorInstance = 1;
    p.useAlphaBlendForTrackMute = 1;
    p.dvPrintBeepDuringCountDown = 1;
    // 16777216 bytes are 16 MiB, and the page shows 16 because its unit is 1048576. The upper end
    // of that field is not in the row, which holds -1 there; it depends on the machine's memory.
    p.cbMaxVideoRamBuffer = 16777216;
    // For this switch and the next one the fallback in kFileIOSettings is 1 too, so a manager
    // without a stored setting agrees with the default image. The switches of that table whose
    // fallback is 0 need no line in this function.
    p.useWMF9ReaderInPreferenceToWMF8 = 1;
    p.ignoreFactChunkInCompressedWav = 1;
    p.cxGeneratorPaneSplitter = 200;
    // The three low bytes are equal in both checker colours, so they are greys whichever end red
    // is counted from. The second one is the lighter.
    p.rgbChecker1 = 0x00A0A0A0;
    p.rgbChecker2 = 0x00C4C4C4;
    p.fResetFPUParanoia = 1;
    p.askUserToSelectSource = 1;
    p.notifyTheUserOfTheAcquiredFilename = 1;
    p.cdAutodetectDrives = 1;
    // NormalizePreferences sets this to 1 in any case, so a stored 0 lasts only until the next
    // normalising.
    p.enableDynamicVideoCaching = 1;
    p.snapshotDisplayAspect = 1;
    // The track effects use the form without braces, although the insert effects hold braced ids.
    // Code that moves an id from one group to the other has to add or remove the braces.
    CopyBareClassId(p.videoTrackFx1);
    CopyBareClassId(p.videoTrackFx2);
    CopyBareClassId(p.videoTrackFx3);
    CopyBareClassId(p.videoTrackFx4);
    p.linearScrub = 1;
    p.attempt32BitDecompression = 1;
    p.alwaysDrawMarkerLines = 1;
    p.lightSelectionAlpha = 90;
    p.heavySelectionAlpha = 110;
    p.headerSelectionAlpha = 60;
    p.selectionIntersectionAlpha = 40;
    p.eventSelectionOutlineThickness = 1;
    // The page's field allows 0 to 4500 and shows the number as it is stored, with a unit of 1.
    // The row is for the field only, so NormalizePreferences does not clamp the gap.
    p.cdTrackGap = 150;
    p.memoryNeededByTovinMB = 128;
    // The template is referred to by its text, so the text has to match the template's name
    // character for character for a lookup by name to succeed.
    CopyText(p.defaultVideoTemplate, L"NTSC DV");
    // The selection's x and y keep the 0 from the initialisation. Taken as fractions of the
    // picture, 0.5 by 1.0 from there is the left half over its full height.
    p.videoBypassSelectionWidth = 0.5f;
    p.videoBypassSelectionHeight = 1.0f;
    // 4 is the code for a smooth curve in IsCurveCode, which also allows 0, 1, 2, -2 and -4.
    // NormalizePreferences puts this default in place of another code, so it has to be one of the
    // six itself.
    p.audioEnvelopeFadeType = 4;
    p.videoEnvelopeFadeType = 4;
    // Normalising checks the audio and the video fade type against the curve codes but not this
    // one, so a number outside the six codes would stay in the record.
    p.defaultFXParameterAutomationFadeType = 1;
    // NormalizePreferences accepts 32190, 32191 and 32192 and puts this default back for another
    // number. If the commands are renumbered, the test there and this line have to change
    // together.
    p.autoExecutePostEditRippleCommand = 32192;
    p.editPointPreview = 1;
    p.fWarnAboutAutomaticMaskFilterBypass = 1;
    // The three times are in milliseconds by their labels: a quarter of a second behind, one
    // second ahead, and four seconds ahead while rendering. Rendering has its own value, so tuning
    // playback does not change it.
    p.engineReadBehindMilliseconds = 250;
    p.engineReadAheadMilliseconds = 1000;
    p.engineRenderingReadAheadMilliseconds = 4000;
    p.downmix51DownmixFrontRatio = 1.0f;
    // 0.707 is about the square root of one half, which lowers a signal by 3 dB. The rear and
    // centre channels are therefore mixed in at half power, while the front ones keep their full
    // level.
    p.downmix51DownmixRearRatio = 0.707f;
    p.downmix51DownmixCenterRatio = 0.707f;
    p.jpegSaveQuality = 95;
    p.busTrackRulerHeight = 66;
    // The scrub speed may not be below the upper bound of the playback speed on the next line.
    // NormalizePreferences raises it when it is: with an upper bound of 25, these 20 would become
    // 25. The bound itself is not lowered.
    p.maximumScrubSpeed = 20.0f;
    p.audioPlaybackSpeedUpperBound = 4.0f;
    // The sign gives the direction, so this allows reverse play at four times the normal speed. It
    // is a lower bound as a number; writing 4 here would rule out reverse and slow play alike.
    p.audioPlaybackSpeedLowerBound = -4.0f;
    // The rewind rate is negative for the same reason as the lower bound above. The rows of both
    // transport rates are PREFT_DOUBLE, and 10 is exact in single precision, so the f suffix costs
    // nothing.
    p.transportRewindRate = -10.0f;
    p.transportFastForwardRate = 10.0f;
    p.dimAttenuation = 20.0f;
    // Two seconds. The range row covers 100 to 20000 ms and serves both the page's field and
    // normalising, so the field cannot offer a length that normalising would change.
    p.cursorPreviewLength = 20000000;
    // The middle of the three values from 0 to 2 that normalising allows.
    p.jklShuttleSpeed = 1;
    p.maxMotionBlurDuration = 1.0f;
    p.maxSupersamples = 8;
    p.eventCenterRippleForMetadata = 1;
    p.useThreadedRenderingMixer = 1;
    // 2000 is the upper end of the range for metric 10723, which begins at 100, so a larger
    // default would be cut back. The multiplier on the next line has the same limits as the one
    // for playback, 2 to 10, but is not part of the engineBufferTime formula.
    p.mixerRenderBufSizeMs = 2000;
    p.mixerRenderCircBufMultiplier = 4;
    // By the labels of these two rows, updates during a recording get slices of 100 ms and
    // redrawing for new data waits at least 250 ms, which makes four redraws a second at most.
    p.recordTrackviewTimesliceMs = 100;
    p.recordScreenUpdateMinMs = 250;
    p.timestretchQuality = 0.3f;
    // The switch belongs to the file-I/O manager like the two for readers above: it is not stored
    // with the record, and its fallback in kFileIOSettings is 1 as well.
    p.allowPulldownRemoval = 1;
    p.prerollCountForExternalVideoPlayback = 2;
    p.pulldownModeForExternalMonitor = 1;
    p.edgeGrabWithoutSelection = 1;
    // Fade in, fade out and hold threshold are separate fields that happen to share half a second.
    // The time for controls without touch sensing is twice as long, and
    // automationRecordRateLimitingMs stays at 0 because it has no line here.
    p.automationFadeInTimeMs = 500;
    p.automationFadeOutTimeMs = 500;
    p.automationHoldThresholdMs = 500;
    p.automationNonTouchReleaseMs = 1000;
    p.thinningGapThresholdMs = 250;
    // One update every 75 ms is about 13 in a second, slower than the meters, which are refreshed
    // every 33 ms.
    p.automationGUIUpdatePeriodMs = 75;
    p.smoothAutomation = 1;
    p.resetControlsOnAutomationOff = 1;
    p.pref10796 = 1;
    // The record has six fields for control plug-ins, controlPlugIn1 to controlPlugIn6, each with
    // a row of its own. Allowing more than six needs further fields and rows, not just a larger
    // number here.
    p.numberOfControlPlugInsAllowed = 6;
    p.throttleExternalControlScrub = 1;
    p.externalControlScrubSampleDelta = 1024;
    // As with the transitions, an unused place holds the braced zero id and not an empty text. All
    // six places get it, in line with the number allowed above.
    CopyText(p.controlPlugIn1, kNoClassId);
    CopyText(p.controlPlugIn2, kNoClassId);
    CopyText(p.controlPlugIn3, kNoClassId);
    CopyText(p.controlPlugIn4, kNoClassId);
    CopyText(p.controlPlugIn5, kNoClassId);
    CopyText(p.controlPlugIn6, kNoClassId);
    // The floor is a real here, while mixerMeterFloor holds -60 as a whole number. They are two
    // preferences that start out at the same level, and neither follows the other.
    p.controlSurfacePeakFloor = -60.0f;
    // The spacing starts at -1 because 0, which the initialisation gives, would be a different
    // setting. It has no range row, so normalising does not replace the negative number.
    p.panCropGridSpacing = -1;
    p.audioPrerollDelayMS = 200;
    p.audioPrerollStrobeMS = 100;
    p.audioMuteEnvelopeQuickfadeNanos = 50000;
    // The Display page shows this fraction in per cent, so its trackbar stands at 20, and at 50
    // for the saturation below. Both rows are for the fields only and cover 0 to 100.
    p.uiBlendLevel = 0.2f;
    p.uiSaturationLevel = 0.5f;
    p.trackMotionPropertyPaneWidth = 200;
    p.trackMotionKeyframePaneHeight = 120;
    p.warnAboutDataLossWhenEntering3DMode = 1;
    p.warnAboutDataLossWhenEntering2DMode = 1;
    // The row for this angle is PREFT_DOUBLE. At 15 degrees, a full turn has 24 snap positions,
    // and the right angles are among them.
    p.trackMotionRotationSnapDegrees = 15.0f;
    p.maxTrackCacheElementsFor3DRendering = 64;
    // The image returned here is meant to be stable under NormalizePreferences as far as the
    // derived fields go, for example engineBufferTime and drawVideoFrames. A new default for a
    // field that others are derived from should be traced through that function first.
    return p;
}

} // namespace

// NormalizePreferences reads its replacements for a bad meter floor, curve code, safe area or
// ripple command from this constant record and not from g_Prefs, which the user's settings change.
// Those defaults have to pass the tests they are the answer to.
const tPREFS g_DefaultPrefs = BuildDefaultPrefs();

// Readers that run before the store is loaded (tests, tools) see the defaults, never zeros.
tPREFS g_Prefs = BuildDefaultPrefs();

// Each row ties a place in the record to its type, its label and its metric, the number by which
// ranges and clamping refer to a preference. Metrics are not in rising order, so a search has to
// go through the rows. They are not unique either: pref10144 and pref10302 have three identical
// rows each. Rows without a label pass nullptr where the others have a text, so the label has to
// be tested before use. PREFF_NOTSTORED marks, among others, the fourteen switches held by the
// file-I/O manager.
const tPREFDESC g_PrefDescTable[] = {
    PREF_ROW(nullptr, version, F(PREFT_HEX, PREFF_ALWAYSSAVE), 10000),
    PREF_ROW(L"Reset all settings on startup", resetOnStartup, F(PREFT_BOOL), 10067),
    PREF_SEPARATOR,
    PREF_ROW(nullptr, pref10244, F(PREFT_UINT, PREFF_ALWAYSSAVE), 10244),
    PREF_ROW(nullptr, pref10245, F(PREFT_UINT, PREFF_ALWAYSSAVE), 10245),
    PREF_ROW(nullptr, pref10246, F(PREFT_UINT, PREFF_ALWAYSSAVE), 10246),
    PREF_ROW(nullptr, checksum, F(PREFT_UINT, PREFF_ALWAYSSAVE), 10073),
    PREF_ROW(nullptr, running, F(PREFT_BOOL, PREFF_ALWAYSSAVE), 10005),
    PREF_ROW(nullptr, hideSplash, F(PREFT_BOOL), 10060),
    PREF_ROW(L"Current Tip of the Day", tipOfTheDay, F(PREFT_UINT), 10241),
    PREF_ROW(L"Min Splash Time (ms)", minSplashTime, F(PREFT_UINT), 10059),
    PREF_ROW(nullptr, pref10478, F(PREFT_BOOL, PREFF_ALWAYSSAVE), 10478),
    PREF_ROW(L"Use Multi Monitor API's", useMultiMonitor, F(PREFT_BOOL), 10054),
    PREF_ROW(L"Use ScrollWindowEx", useScrollWindowEx, F(PREFT_BOOL), 10078),
    PREF_ROW(L"Pass on exceptions", passOnExceptions, F(PREFT_BOOL), 10058),
    PREF_ROW(L"Always use windows clipboard", alwaysWindowsClipboard, F(PREFT_BOOL), 10235),
    PREF_ROW(nullptr, openLastProject, F(PREFT_BOOL), 10004),
    PREF_ROW(L"Last open project", lastProject, F(PREFT_TEXT), 10006),
    PREF_ROW(nullptr, tempFolder, F(PREFT_TEXT), 10061),
    PREF_ROW(L"Sound Editor", soundEditor, F(PREFT_TEXT), 10074),
    PREF_ROW(L"Open Brask in Direct Mode", soundEditorDirect, F(PREFT_BOOL), 10479),
    PREF_ROW(L"Video Capture App", videoCaptureApp, F(PREFT_TEXT), 10424),
    PREF_ROW(L"Plarine Path", imageEditor, F(PREFT_TEXT), 10448),
    PREF_ROW(L"Enable Recent Files Menu", enableRecentFiles, F(PREFT_BOOL), 10068),
    PREF_ROW(L"Show Full Paths for Recent Files", recentFullPaths, F(PREFT_BOOL), 10069),
    PREF_ROW(L"Maximum Recent Files in Menu", maxRecentFiles, F(PREFT_UINT), 10070),
    PREF_ROW(L"Language Identifier", languageId, F(PREFT_TEXT), 10299),
    PREF_ROW(nullptr, languageIndex, F(PREFT_INT), 10300),
    PREF_SEPARATOR,
    PREF_ROW(L"Skin ID (0 to 9)", skinId, F(PREFT_UINT), 10136),
    PREF_ROW(L"Skin Option Flags", skinOptionFlags, F(PREFT_HEX, PREFF_ALWAYSSAVE), 10093),
    PREF_SEPARATOR,
    PREF_ROW(L"Insert Effect 1", insertEffect1, F(PREFT_TEXT), 10137),
    PREF_ROW(L"Insert Effect 2", insertEffect2, F(PREFT_TEXT), 10138),
    PREF_ROW(L"Insert Effect 3", insertEffect3, F(PREFT_TEXT), 10139),
    PREF_ROW(L"Insert Effect 4", insertEffect4, F(PREFT_TEXT), 10140),
    PREF_ROW(nullptr, summaryEngineer, F(PREFT_TEXT), 10100),
    PREF_ROW(nullptr, summaryTitle, F(PREFT_TEXT), 10101),
    PREF_ROW(nullptr, summaryArtist, F(PREFT_TEXT), 10102),
    PREF_ROW(nullptr, summaryCopyright, F(PREFT_TEXT), 10103),
    PREF_ROW(nullptr, summaryComments, F(PREFT_TEXT), 10104),
    PREF_SEPARATOR,
    PREF_ROW(nullptr, timelineFlags, F(PREFT_UINT), 10001),
    PREF_ROW(nullptr, mainLoopMode, F(PREFT_INT), 10009),
    PREF_ROW(nullptr, pref10198, F(PREFT_BOOL), 10198),
    PREF_ROW(nullptr, followPlayback, F(PREFT_BOOL), 10010),
    PREF_ROW(nullptr, showCommandRuler, F(PREFT_BOOL), 10132),
    PREF_ROW(nullptr, showKeyframeRuler, F(PREFT_BOOL), 10234),
    PREF_ROW(nullptr, enableSnapping, F(PREFT_BOOL), 10192),
    PREF_ROW(nullptr, snapToGrid, F(PREFT_INT), 10062),
    PREF_ROW(nullptr, quantizeToFrames, F(PREFT_BOOL), 10528),
    PREF_ROW(nullptr, snapToMarkers, F(PREFT_BOOL), 10193),
    PREF_ROW(nullptr, gridSpacing, F(PREFT_INT), 10063),
    PREF_ROW(L"Minimum visible grid", minimumVisibleGrid, F(PREFT_INT), 10196),
    PREF_ROW(L"Snap Cursor to grid", snapCursorToGrid, F(PREFT_BOOL), 10064),
    PREF_ROW(L"New Transition Semantics", newTransitionSemantics, F(PREFT_BOOL), 10056),
    PREF_ROW(L"Paint Trackview Direct", paintTrackviewDirect, F(PREFT_BOOL), 10007),
    PREF_ROW(L"Use Brask-Like Waveforms", useBraskLikeWaveforms, F(PREFT_BOOL), 10097),
    PREF_ROW(L"Cache Peaks On Events", cachePeaksOnEvents, F(PREFT_BOOL), 10154),
    PREF_ROW(L"Meter Refresh Rate (ms)", meterRefreshRateMs, F(PREFT_UINT), 10008),
    PREF_ROW(L"CPU Meter Throttle (ms)", cpuMeterThrottleMs, F(PREFT_UINT), 10423),
    PREF_ROW(L"Smooth Scroll Trackview", smoothScrollTrackview, F(PREFT_BOOL), 10239),
    PREF_ROW(L"Smooth Scroll Trimmer", smoothScrollTrimmer, F(PREFT_BOOL), 10240),
    PREF_ROW(L"tvDeferKey delay (millisec)", tvDeferKeyDelayMillisec, F(PREFT_UINT), 10740),
    PREF_SEPARATOR,
    PREF_ROW(L"Event Sat,Lum (Normal mode)", eventSatLumNormalMode, F(PREFT_UINT), 10027),
    PREF_ROW(L"Event Sat,Lum (Env mode)", eventSatLumEnvMode, F(PREFT_UINT), 10028),
    PREF_ROW(L"Envelope Sat,Lum (Normal mode)", envelopeSatLumNormalMode, F(PREFT_UINT), 10029),
    PREF_ROW(L"Envelope Sat,Lum (Env mode)", envelopeSatLumEnvMode, F(PREFT_UINT), 10030),
    PREF_ROW(L"Empty Track color", emptyTrackColor, F(PREFT_HEX), 10044),
    PREF_ROW(L"Event Outline color", eventOutlineColor, F(PREFT_HEX), 10191),
    PREF_ROW(L"Keyframe Hold color", keyframeHoldColor, F(PREFT_HEX), 10578),
    PREF_ROW(L"Keyframe Linear color", keyframeLinearColor, F(PREFT_HEX), 10579),
    PREF_ROW(L"Keyframe Fast color", keyframeFastColor, F(PREFT_HEX), 10580),
    PREF_ROW(L"Keyframe Slow color", keyframeSlowColor, F(PREFT_HEX), 10581),
    PREF_ROW(L"Keyframe Smooth color", keyframeSmoothColor, F(PREFT_HEX), 10582),
    PREF_ROW(L"Keyframe Sharp color", keyframeSharpColor, F(PREFT_HEX), 10733),
    PREF_ROW(L"Draw Keyframe Gradients", drawKeyframeGradients, F(PREFT_BOOL), 10583),
    PREF_ROW(L"Show Surround Automation Envelopes", showSurroundAutomationEnvelopes, F(PREFT_BOOL), 10687),
    PREF_ROW(L"Font for Time display", fontForTimeDisplay, F(PREFT_TEXT), 10066),
    PREF_ROW(L"Time Text Color", timeTextColor, F(PREFT_HEX), 10135),
    PREF_ROW(L"Time Background Color", timeBackgroundColor, F(PREFT_HEX), 10143),
    PREF_ROW(L"Default Time Format", defaultTimeFormat, F(PREFT_UINT), 10013),
    PREF_ROW(L"Default Tempo", defaultTempo, F(PREFT_DOUBLE), 10014),
    PREF_ROW(L"Default Time Signature", defaultTimeSignature, F(PREFT_UINT), 10015),
    PREF_ROW(L"Default Sample Rate", defaultSampleRate, F(PREFT_UINT), 10016),
    PREF_ROW(L"Default Frame Rate", defaultFrameRate, F(PREFT_DOUBLE), 10017),
    PREF_ROW(L"Default Ruler Offset", defaultRulerOffset, F(PREFT_TIME), 10237),
    PREF_ROW(nullptr, pref10238, F(PREFT_INT), 10238),
    PREF_ROW(nullptr, pref10279, F(PREFT_BOOL), 10279),
    PREF_ROW(L"Truncate Time Display", truncateTimeDisplay, F(PREFT_BOOL), 10289),
    PREF_ROW(L"TimeDisplayLazyPaint", timeDisplayLazyPaint, F(PREFT_BOOL), 10199),
    PREF_ROW(L"TimeDisplayPaintOffscreen", timeDisplayPaintOffscreen, F(PREFT_BOOL), 10200),
    PREF_ROW(L"TimeDisplayWidth (chars)", timeDisplayWidthChars, F(PREFT_UINT), 10201),
    PREF_SEPARATOR,
    PREF_ROW(nullptr, pref10024, F(PREFT_BOOL), 10024),
    PREF_ROW(L"Ripple Markers", rippleMarkers, F(PREFT_BOOL), 10476),
    PREF_ROW(nullptr, lockEnvelopesToEvents, F(PREFT_BOOL), 10386),
    PREF_ROW(L"Envelope Follow Type", envelopeFollowType, F(PREFT_INT), 10388),
    PREF_ROW(nullptr, autoCrossfade, F(PREFT_BOOL), 10025),
    PREF_ROW(nullptr, audioQuickFade, F(PREFT_BOOL), 10251),
    PREF_ROW(nullptr, audioQuickFadeLength, F(PREFT_TIME), 10252),
    PREF_ROW(L"Envelope Follow Snap Min", envelopeFollowSnapMin, F(PREFT_TIME), 10391),
    PREF_ROW(nullptr, pref10057, F(PREFT_BOOL), 10057),
    PREF_ROW(nullptr, trackListWidth, F(PREFT_INT), 10079),
    PREF_ROW(nullptr, trackListMinimized, F(PREFT_BOOL), 10531),
    PREF_ROW(nullptr, pref10089, F(PREFT_INT), 10089),
    PREF_ROW(nullptr, headerWidth, F(PREFT_INT), 10354),
    PREF_ROW(nullptr, pref10355, F(PREFT_REAL), 10355),
    PREF_ROW(nullptr, pref10464, F(PREFT_REAL), 10464),
    PREF_ROW(nullptr, leftMargin, F(PREFT_INT), 10084),
    PREF_ROW(nullptr, dockHeightTop, F(PREFT_INT), 10085),
    PREF_ROW(nullptr, rightMargin, F(PREFT_INT), 10086),
    PREF_ROW(nullptr, dockHeightBottom, F(PREFT_INT), 10087),
    PREF_ROW(nullptr, dockCollapsed, F(PREFT_BOOL), 10088),
    PREF_ROW(L"Frame Dock at the Top", dockAtTop, F(PREFT_BOOL), 10788),
    PREF_ROW(L"Vorts Drag Offset", vortsDragOffset, F(PREFT_INT), 10454),
    PREF_SEPARATOR,
    PREF_ROW(nullptr, showTakeNames, F(PREFT_BOOL), 10022),
    PREF_ROW(nullptr, drawWaveforms, F(PREFT_BOOL), 10021),
    PREF_ROW(L"Drag Transparency", dragTransparency, F(PREFT_UINT), 10313),
    PREF_ROW(nullptr, trackEnvelopeMask, F(PREFT_HEX), 10158),
    PREF_ROW(nullptr, videoBusEnvelopeMask, F(PREFT_HEX), 10688),
    PREF_ROW(nullptr, eventEnvelopeMask, F(PREFT_HEX), 10353),
    PREF_ROW(nullptr, fxEnvelopeMask, F(PREFT_HEX), 10159),
    PREF_ROW(nullptr, keyframeLaneMask, F(PREFT_HEX, PREFF_ALWAYSSAVE), 10564),
    PREF_ROW(nullptr, defaultSendLevel, F(PREFT_REAL), 10233),
    PREF_ROW(nullptr, pref10230, F(PREFT_BOOL), 10230),
    PREF_ROW(L"Hide NkLogo Font", hideNkLogoFont, F(PREFT_BOOL), 10468),
    PREF_ROW(L"Draw Event Data", drawEventData, F(PREFT_BOOL), 10053),
    PREF_ROW(L"Draw Mono as Stereo", drawMonoAsStereo, F(PREFT_BOOL), 10026),
    PREF_ROW(L"Draw Stereo as Mono", drawStereoAsMono, F(PREFT_BOOL), 10048),
    PREF_ROW(L"Draw Normalized Waves", drawNormalizedWaves, F(PREFT_BOOL), 10141),
    PREF_ROW(nullptr, normalizeLevel, F(PREFT_REAL), 10142),
    PREF_ROW(nullptr, build8BitPeaks, F(PREFT_BOOL), 10197),
    PREF_ROW(L"Normal Peak Ratio", normalPeakRatio, F(PREFT_REAL), 10203),
    PREF_ROW(L"Super Peak Ratio", superPeakRatio, F(PREFT_REAL), 10204),
    PREF_ROW(L"Defeat Group Timelock", defeatGroupTimelock, F(PREFT_BOOL), 10366),
    PREF_ROW(L"Default Explorer Drag Mode", defaultExplorerDragMode, F(PREFT_INT), 10387),
    PREF_SEPARATOR,
    PREF_ROW(nullptr, showVideoRuler, F(PREFT_BOOL), 10094),
    PREF_ROW(L"Video Decompress Full", videoDecompressFull, F(PREFT_BOOL), 10020),
    PREF_ROW(L"Init Video on Startup", initVideoOnStartup, F(PREFT_BOOL), 10214),
    PREF_ROW(L"Draw Video Frames", drawVideoFrames, F(PREFT_BOOL), 10049),
    PREF_ROW(L"Failed video draw color", failedVideoDrawColor, F(PREFT_HEX), 10096),
    PREF_ROW(L"Draw End Frames Only", drawEndFramesOnly, F(PREFT_BOOL), 10050),
    PREF_ROW(L"Draw Video Frame Nums", drawVideoFrameNums, F(PREFT_BOOL), 10076),
    PREF_ROW(L"Video Frame Num Format", videoFrameNumFormat, F(PREFT_INT), 10394),
    PREF_ROW(L"Animate Video Events", animateVideoEvents, F(PREFT_BOOL), 10082),
    PREF_ROW(L"Draw thumbnails in 555", drawThumbnailsIn555, F(PREFT_BOOL), 10077),
    PREF_ROW(L"Default Cached Thumbnails Per Event", defaultCachedThumbnailsPerEvent, F(PREFT_UINT), 10080),
    PREF_ROW(nullptr, thumbnailHeight, F(PREFT_INT), 10083),
    PREF_ROW(nullptr, previewProjectSize, F(PREFT_INT), 10090),
    PREF_ROW(nullptr, previewBackground, F(PREFT_INT), 10091),
    PREF_ROW(nullptr, simulateDeviceAspect, F(PREFT_BOOL), 10133),
    PREF_ROW(nullptr, previewShowStatusBar, F(PREFT_BOOL), 10134),
    PREF_ROW(L"ntDefVideoStillLength", defVideoStillLength, F(PREFT_TIME), 10156),
    PREF_ROW(L"VideoPreviewLazyPaint", videoPreviewLazyPaint, F(PREFT_BOOL), 10202),
    PREF_ROW(L"VideoPreviewShowTransport", videoPreviewShowTransport, F(PREFT_BOOL), 10205),
    PREF_ROW(nullptr, insertTracksAtTop, F(PREFT_BOOL), 10155),
    PREF_ROW(nullptr, keepAspect, F(PREFT_BOOL), 10157),
    PREF_ROW(L"Enable Video Quickfade", videoQuickFade, F(PREFT_BOOL), 10346),
    PREF_ROW(L"Video Quickfade size", videoQuickFadeLength, F(PREFT_TIME), 10347),
    PREF_ROW(L"Default Transition Size", defaultTransitionSize, F(PREFT_TIME), 10367),
    PREF_ROW(L"Default Transition Alignment", defaultTransitionAlignment, F(PREFT_INT), 10368),
    PREF_ROW(L"Auto Overlap Cut Conversions", autoOverlapCutConversions, F(PREFT_BOOL), 10369),
    PREF_ROW(L"Standard Transition 1", standardTransition1, F(PREFT_TEXT), 10373),
    PREF_ROW(L"Standard Transition 2", standardTransition2, F(PREFT_TEXT), 10374),
    PREF_ROW(L"Standard Transition 3", standardTransition3, F(PREFT_TEXT), 10375),
    PREF_ROW(L"MRU Transition 1", mruTransition1, F(PREFT_TEXT), 10376),
    PREF_ROW(L"MRU Transition 2", mruTransition2, F(PREFT_TEXT), 10377),
    PREF_ROW(L"MRU Transition 3", mruTransition3, F(PREFT_TEXT), 10378),
    PREF_ROW(L"MRU Transition 4", mruTransition4, F(PREFT_TEXT), 10379),
    PREF_ROW(L"MRU Transition 5", mruTransition5, F(PREFT_TEXT), 10380),
    PREF_SEPARATOR,
    PREF_ROW(nullptr, pref10208, F(PREFT_BOOL), 10208),
    PREF_ROW(nullptr, pref10209, F(PREFT_INT), 10209),
    PREF_ROW(nullptr, pref10210, F(PREFT_INT), 10210),
    PREF_ROW(nullptr, pref10211, F(PREFT_INT), 10211),
    PREF_ROW(nullptr, pref10212, F(PREFT_INT), 10212),
    PREF_ROW(nullptr, pref10213, F(PREFT_INT), 10213),
    PREF_ROW(nullptr, pref10218, F(PREFT_BOOL), 10218),
    PREF_ROW(nullptr, pref10219, F(PREFT_INT), 10219),
    PREF_ROW(nullptr, pref10220, F(PREFT_INT), 10220),
    PREF_ROW(nullptr, pref10221, F(PREFT_INT), 10221),
    PREF_ROW(nullptr, pref10222, F(PREFT_INT), 10222),
    PREF_SEPARATOR,
    PREF_ROW(nullptr, publishFolder, F(PREFT_TEXT), 10356),
    PREF_ROW(nullptr, pref10357, F(PREFT_TEXT), 10357),
    PREF_ROW(nullptr, lastRenderFolder, F(PREFT_TEXT), 10253),
    PREF_ROW(nullptr, lastRenderExtension, F(PREFT_TEXT), 10254),
    PREF_ROW(nullptr, renderTypeIndex, F(PREFT_INT), 10431),
    PREF_ROW(nullptr, renderTemplate, F(PREFT_TEXT), 10432),
    PREF_ROW(nullptr, renderTrackTypeIndex, F(PREFT_INT), 10433),
    PREF_ROW(nullptr, renderTrackTemplate, F(PREFT_TEXT), 10434),
    PREF_ROW(nullptr, previewTypeIndex, F(PREFT_INT), 10435),
    PREF_ROW(nullptr, previewTemplate, F(PREFT_TEXT), 10436),
    PREF_ROW(nullptr, prerenderTypeIndex, F(PREFT_INT), 10437),
    PREF_ROW(nullptr, prerenderTemplate, F(PREFT_TEXT), 10438),
    PREF_ROW(nullptr, eventRenderTypeIndex, F(PREFT_INT), 10439),
    PREF_ROW(nullptr, eventRenderTemplate, F(PREFT_TEXT), 10440),
    PREF_SEPARATOR,
    PREF_ROW(nullptr, pref10267, F(PREFT_BOOL), 10267),
    PREF_ROW(nullptr, pref10268, F(PREFT_BOOL), 10268),
    PREF_ROW(nullptr, videoSwitch, F(PREFT_BOOL), 10288),
    PREF_ROW(nullptr, pref10257, F(PREFT_INT), 10257),
    PREF_ROW(L"Use timeSetEvent In Video Render", useTimeSetEventInVideoRender, F(PREFT_BOOL), 10265),
    PREF_ROW(L"Video SeekScrub Update Interval", videoSeekScrubUpdateInterval, F(PREFT_UINT), 10280),
    PREF_ROW(L"Paste Repeat Maximum Count", pasteRepeatMaximumCount, F(PREFT_UINT), 10282),
    PREF_ROW(L"Show Post Record Dialog", showPostRecordDialog, F(PREFT_BOOL), 10285),
    PREF_ROW(L"GroupFxWithBuses", groupFxWithBuses, F(PREFT_BOOL), 10272),
    PREF_ROW(nullptr, undoFxParameterChanges, F(PREFT_BOOL), 10292),
    PREF_SEPARATOR,
    PREF_ROW(L"Close Ports on Focus Loss", closePortsOnFocusLoss, F(PREFT_BOOL), 10636),
    PREF_ROW(L"Enable MIDI Monitoring", enableMIDIMonitoring, F(PREFT_BOOL), 10637),
    PREF_ROW(L"Master Show Preview Fader", masterShowPreviewFader, F(PREFT_BOOL), 10215),
    PREF_ROW(L"Master Show FX", masterShowFX, F(PREFT_BOOL), 10216),
    PREF_ROW(L"Master Show Mono", masterShowMono, F(PREFT_BOOL), 10217),
    PREF_ROW(L"Default Master Port", defaultMasterPort, F(PREFT_INT), 10524),
    PREF_ROW(L"Default Master Port Label", defaultMasterPortLabel, F(PREFT_TEXT), 10525),
    PREF_ROW(L"Default Rear Surround Port", defaultRearPort, F(PREFT_INT), 10633),
    PREF_ROW(L"Default Rear Surround", defaultRearSurround, F(PREFT_TEXT), 10632),
    PREF_ROW(L"Default Center/LFE Port", defaultCenterPort, F(PREFT_INT), 10635),
    PREF_ROW(L"Default Center/LFE", defaultCenterLFE, F(PREFT_TEXT), 10634),
    PREF_SEPARATOR,
    PREF_ROW(L"Default Record Port", defaultRecordPort, F(PREFT_INT), 10274),
    PREF_ROW(L"Default Record Port Label", defaultRecordPortLabel, F(PREFT_TEXT), 10243),
    PREF_ROW(L"Default Record Channel", defaultRecordChannel, F(PREFT_INT), 10673),
    PREF_ROW(L"Enable Record Input Monitoring", recordInputMonitoring, F(PREFT_BOOL), 10674),
    PREF_ROW(L"Trk based Record Input Monitoring", trkBasedRecordInputMonitoring, F(PREFT_BOOL), 10685),
    PREF_ROW(L"Bus based Record Input Monitoring", busBasedRecordInputMonitoring, F(PREFT_BOOL), 10686),
    PREF_ROW(L"Record Input Monitoring Mode", recordInputMonitoringMode, F(PREFT_INT), 10675),
    PREF_ROW(L"Audio Track Default Monitor Mode", defaultMonitorMode, F(PREFT_INT), 10799),
    PREF_SEPARATOR,
    PREF_ROW(nullptr, defaultTrackPanX, F(PREFT_REAL), 10638),
    PREF_ROW(nullptr, defaultTrackPanY, F(PREFT_REAL), 10639),
    PREF_ROW(nullptr, defaultTrackPan3, F(PREFT_REAL), 10640),
    PREF_ROW(nullptr, pref10641, F(PREFT_REAL), 10641),
    PREF_ROW(nullptr, defaultSpeakerMask, F(PREFT_INT), 10642),
    PREF_ROW(nullptr, surroundPanX, F(PREFT_REAL), 10643),
    PREF_ROW(nullptr, surroundPanY, F(PREFT_REAL), 10644),
    PREF_ROW(nullptr, surroundCenter, F(PREFT_REAL), 10645),
    PREF_ROW(nullptr, pref10646, F(PREFT_REAL), 10646),
    PREF_ROW(nullptr, surroundSpeakerMask, F(PREFT_INT), 10647),
    PREF_SEPARATOR,
    PREF_ROW(L"Paste Repeat Even Spacing", pasteRepeatEvenSpacing, F(PREFT_BOOL), 10247),
    PREF_ROW(L"Paste Repeat Default Format", pasteRepeatDefaultFormat, F(PREFT_INT), 10248),
    PREF_ROW(L"Paste Repeat Object Count", pasteRepeatObjectCount, F(PREFT_UINT), 10249),
    PREF_ROW(L"Paste Repeat Default Spacing", pasteRepeatDefaultSpacing, F(PREFT_DOUBLE), 10250),
    PREF_ROW(nullptr, pref10258, F(PREFT_BOOL), 10258),
    PREF_ROW(nullptr, pref10259, F(PREFT_BOOL), 10259),
    PREF_SEPARATOR,
    PREF_ROW(L"Min project display length", minProjectDisplayLength, F(PREFT_TIME), 10075),
    PREF_ROW(L"Play past end of project", playPastEndOfProject, F(PREFT_TIME), 10105),
    PREF_ROW(L"Default Meter Floor", meterFloor, F(PREFT_INT), 10071),
    PREF_ROW(L"Meter Range", meterRange, F(PREFT_INT), 10072),
    PREF_ROW(L"MixerMeterFloor", mixerMeterFloor, F(PREFT_INT), 10293),
    PREF_ROW(L"MixerMeterStyle", mixerMeterStyle, F(PREFT_INT), 10294),
    PREF_ROW(nullptr, modalResultIndex, F(PREFT_INT), 10092),
    PREF_ROW(nullptr, editDetailsView, F(PREFT_INT), 10095),
    PREF_ROW(nullptr, editDetailsTemplates, F(PREFT_BLOCK, PREFF_ALWAYSSAVE), 10236),
    PREF_ROW(L"Move Selection on Edit", moveSelectionOnEdit, F(PREFT_BOOL), 10206),
    PREF_ROW(L"Default Audio Track Height", defaultAudioTrackHeight, F(PREFT_INT), 10051),
    PREF_ROW(L"Default Video Track Height", defaultVideoTrackHeight, F(PREFT_INT), 10444),
    PREF_ROW(L"Min Track Height for Envelopes", minTrackHeightForEnvelopes, F(PREFT_INT), 10052),
    PREF_ROW(L"Snap Width (in pixels)", snapWidthInPixels, F(PREFT_INT), 10150),
    PREF_ROW(L"Default horz zoom", defaultHorzZoom, F(PREFT_INT), 10065),
    PREF_ROW(L"DragScroll Rate", dragScrollRate, F(PREFT_INT), 10207),
    PREF_ROW(nullptr, selectionMode, F(PREFT_UINT), 10160),
    PREF_ROW(L"Show Markers", showMarkers, F(PREFT_BOOL), 10011),
    PREF_ROW(L"Show Regions", showRegions, F(PREFT_BOOL), 10012),
    PREF_ROW(L"Show Hidden Events", showHiddenEvents, F(PREFT_BOOL), 10018),
    PREF_ROW(L"Show Hidden Tracks", showHiddenTracks, F(PREFT_BOOL), 10019),
    PREF_ROW(L"Show Track Envelopes", showTrackEnvelopes, F(PREFT_BOOL), 10098),
    PREF_ROW(L"Show Event Envelopes", showEventEnvelopes, F(PREFT_BOOL), 10023),
    PREF_ROW(L"Show ASR's", showASRs, F(PREFT_BOOL), 10047),
    PREF_ROW(L"Show XFade Mode", showXFadeMode, F(PREFT_BOOL), 10229),
    PREF_ROW(L"Show Snap Marks", showSnapMarks, F(PREFT_BOOL), 10099),
    PREF_ROW(L"Show Media Markers", showMediaMarkers, F(PREFT_BOOL), 10684),
    PREF_SEPARATOR,
    PREF_ROW(L"Transport Creation Flags", transportCreationFlags, F(PREFT_HEX), 10558),
    PREF_ROW(L"Mixer Creation Flags", mixerCreationFlags, F(PREFT_HEX), 10559),
    PREF_ROW(L"Mixer Audio Creation Flags", mixerAudioCreationFlags, F(PREFT_HEX), 10560),
    PREF_ROW(L"Mixer MIDI Creation Flags", mixerMidiCreationFlags, F(PREFT_HEX), 10561),
    PREF_ROW(L"Mixer Enable Surround Mapper", mixerEnableSurroundMapper, F(PREFT_BOOL), 10666),
    PREF_ROW(L"Mixer Enable ReWire Devices", mixerEnableReWireDevices, F(PREFT_BOOL), 10742),
    PREF_ROW(nullptr, engineBufferTime, F(PREFT_TIME), 10271),
    PREF_ROW(nullptr, engineLatency, F(PREFT_TIME), 10081),
    PREF_ROW(L"Mixer Circbuf Multiplier", mixerCircbufMultiplier, F(PREFT_UINT), 10459),
    PREF_ROW(L"Track Render Buffering/Latency", trackRenderBufferingLatency, F(PREFT_UINT), 10296),
    PREF_ROW(L"Track Buffer Initial Size", trackBufferInitialSize, F(PREFT_UINT), 10654),
    PREF_ROW(L"Puller Buffer Before Start", pullerBufferBeforeStart, F(PREFT_UINT), 10297),
    PREF_ROW(nullptr, previewBufferTime, F(PREFT_TIME), 10188),
    PREF_ROW(nullptr, previewMinBufferTime, F(PREFT_TIME), 10189),
    PREF_ROW(L"Allow Record Punch-in", allowRecordPunchIn, F(PREFT_BOOL), 10753),
    PREF_ROW(L"Create Peak Files during record", createPeakFilesDuringRecord, F(PREFT_BOOL), 10754),
    PREF_ROW(L"Real-time Peak buffer size", realTimePeakBufferSize, F(PREFT_UINT), 10755),
    PREF_ROW(L"Real-time Peak buffer frame size", realTimePeakBufferFrameSize, F(PREFT_UINT), 10756),
    PREF_ROW(L"Record buffer allocation granularity", recordBufferAllocationGranularity, F(PREFT_UINT), 10757),
    PREF_ROW(L"Punch-in Pre/Post buffer", punchInPrePostBuffer, F(PREFT_UINT), 10758),
    PREF_ROW(nullptr, pref10223, F(PREFT_INT), 10223),
    PREF_ROW(nullptr, pref10225, F(PREFT_INT), 10225),
    PREF_ROW(L"Mixer Driver Model", mixerDriverModel, F(PREFT_INT), 10480),
    PREF_ROW(L"Mixer Driver Model Name", mixerDriverModelName, F(PREFT_TEXT), 10481),
    PREF_ROW(L"Use media format on Copy External", useMediaFormatOnCopyExternal, F(PREFT_BOOL), 10482),
    PREF_SEPARATOR,
    PREF_ROW(nullptr, pref10231, F(PREFT_INT), 10231),
    PREF_ROW(nullptr, pref10286, F(PREFT_BOOL), 10286),
    PREF_ROW(nullptr, typeSolo, F(PREFT_INT), 10232),
    PREF_ROW(nullptr, pref10287, F(PREFT_BOOL), 10287),
    PREF_ROW(L"Try 24 bit Packed first on Play", try24BitPackedFirstOnPlay, F(PREFT_BOOL), 10275),
    PREF_ROW(nullptr, pref10276, F(PREFT_INT), 10276),
    PREF_ROW(L"Try 24 bit Packed first on Rec ", try24BitPackedFirstOnRec, F(PREFT_BOOL), 10277),
    PREF_ROW(L"Play while Recording (SRP) ", playWhileRecordingSRP, F(PREFT_BOOL), 10278),
    PREF_ROW(L"Filter below sample Rate", filterBelowSampleRate, F(PREFT_UINT), 10298),
    PREF_ROW(L"Max number of FX per Graph", maxNumberOfFXPerGraph, F(PREFT_INT), 10281),
    PREF_ROW(nullptr, pref10283, F(PREFT_BOOL), 10283),
    PREF_ROW(nullptr, pref10284, F(PREFT_BOOL), 10284),
    PREF_ROW(L"Record Buf Size", recordBufSize, F(PREFT_INT), 10194),
    PREF_ROW(L"Record Path", recordPath, F(PREFT_TEXT), 10195),
    PREF_ROW(L"Bytes Before Writing RIFF64", bytesBeforeWritingRIFF64, F(PREFT_TIME), 10190),
    PREF_ROW(L"Allow any FX as track insert", allowAnyFXAsTrackInsert, F(PREFT_BOOL), 10453),
    PREF_SEPARATOR,
    PREF_ROW(nullptr, masterMode, F(PREFT_INT), 10151),
    PREF_ROW(L"MIDI Driver Type", midiDriverType, F(PREFT_UINT), 10484),
    PREF_ROW(L"MIDI Driver Type Name", midiDriverTypeName, F(PREFT_TEXT), 10485),
    PREF_ROW(L"MIDI Default Softsynth Type", midiDefaultSoftsynthType, F(PREFT_UINT), 10648),
    PREF_ROW(L"MIDI Default Softsynth Name", midiDefaultSoftsynthName, F(PREFT_TEXT), 10649),
    PREF_ROW(nullptr, masterChannels, F(PREFT_UINT), 10616),
    PREF_ROW(nullptr, defaultBusCount, F(PREFT_UINT), 10152),
    PREF_ROW(nullptr, maxBusCount, F(PREFT_UINT), 10153),
    PREF_ROW(L"Allow Bus to Bus Assignments", allowBusToBusAssignments, F(PREFT_BOOL), 10471),
    PREF_ROW(L"Max level of Bus indirection", maxLevelOfBusIndirection, F(PREFT_INT), 10609),
    PREF_ROW(nullptr, engineFormatTag, F(PREFT_INT), 10110),
    PREF_ROW(nullptr, engineBitsPerSample, F(PREFT_INT), 10111),
    PREF_ROW(nullptr, resampleQuality, F(PREFT_INT), 10429),
    PREF_ROW(nullptr, engineSampleRate, F(PREFT_UINT), 10112),
    PREF_ROW(nullptr, pref10224, F(PREFT_BOOL), 10224),
    PREF_ROW(nullptr, pref10226, F(PREFT_BOOL), 10226),
    PREF_ROW(nullptr, engineChannels, F(PREFT_UINT), 10113),
    PREF_ROW(nullptr, projectBitsPerSample, F(PREFT_UINT), 10114),
    PREF_ROW(nullptr, projectSampleRate, F(PREFT_UINT), 10115),
    PREF_ROW(nullptr, meterBufferSize, F(PREFT_INT), 10148),
    PREF_ROW(L"Meter Peak Sample size", meterPeakSampleSize, F(PREFT_INT), 10149),
    PREF_ROW(nullptr, pref10227, F(PREFT_INT), 10227),
    PREF_ROW(nullptr, pref10228, F(PREFT_INT), 10228),
    PREF_ROW(L"Default Preview Level", defaultPreviewLevel, F(PREFT_REAL), 10109),
    PREF_ROW(nullptr, pref10441, F(PREFT_INT), 10441),
    PREF_ROW(nullptr, pref10442, F(PREFT_TIME), 10442),
    PREF_ROW(L"Transport Uses Passive Clock", transportUsesPassiveClock, F(PREFT_BOOL), 10460),
    PREF_ROW(L"Mixer Streaming", mixerStreaming, F(PREFT_BOOL), 10738),
    PREF_ROW(L"MIDI Always Active", midiAlwaysActive, F(PREFT_BOOL), 10739),
    PREF_ROW(L"Default Track Pan Type", defaultTrackPanType, F(PREFT_INT), 10483),
    PREF_SEPARATOR,
    PREF_ROW(L"Use default ticks", useDefaultTicks, F(PREFT_BOOL), 10447),
    PREF_ROW(L"Tick sound file", tickSoundFile, F(PREFT_TEXT), 10348),
    PREF_ROW(L"Accent tick sound file", accentTickSoundFile, F(PREFT_TEXT), 10349),
    PREF_ROW(L"Metronome Active", metronomeActive, F(PREFT_BOOL), 10350),
    PREF_ROW(L"Metronome BUS ID", metronomeBUSID, F(PREFT_UINT), 10351),
    PREF_SEPARATOR,
    PREF_ROW(L"MTC Input Device Name", mtcInputDeviceName, F(PREFT_TEXT), 10316),
    PREF_ROW(L"MTC Input Device", mtcInputDevice, F(PREFT_INT), 10678),
    PREF_ROW(L"MTC Input SMPTE Format", mtcInputSMPTEFormat, F(PREFT_INT), 10317),
    PREF_ROW(L"MTC Input Offset", mtcInputOffset, F(PREFT_TIME), 10318),
    PREF_ROW(L"MTC Input FrameOffSet", mtcInputFrameOffSet, F(PREFT_TIME), 10319),
    PREF_ROW(L"MTC Input FreeWheel", mtcInputFreeWheel, F(PREFT_BOOL), 10320),
    PREF_ROW(L"MTC Input FreeWheel Time", mtcInputFreeWheelTime, F(PREFT_TIME), 10321),
    PREF_ROW(L"MTC Input FreeWheel Slack", mtcInputFreeWheelSlack, F(PREFT_TIME), 10322),
    PREF_ROW(L"MTC Input Use as Mst Clk", mtcInputUseAsMstClk, F(PREFT_BOOL), 10323),
    PREF_ROW(L"MTC Input Chase", mtcInputChase, F(PREFT_BOOL), 10324),
    PREF_ROW(L"MTC Input Always Listen", mtcInputAlwaysListen, F(PREFT_BOOL), 10325),
    PREF_ROW(L"MTC Input Ignore FF Msgs", mtcInputIgnoreFFMsgs, F(PREFT_BOOL), 10326),
    PREF_ROW(L"MTC Input QuarterFrame adjust", mtcInputQuarterFrameAdjust, F(PREFT_INT), 10563),
    PREF_ROW(L"MTC Input QuarterFrame to Lock", mtcInputQuarterFrameToLock, F(PREFT_INT), 10562),
    PREF_SEPARATOR,
    PREF_ROW(L"MTC Output Device Name", mtcOutputDeviceName, F(PREFT_TEXT), 10327),
    PREF_ROW(L"MTC Output Device", mtcOutputDevice, F(PREFT_INT), 10679),
    PREF_ROW(L"MTC Output SMPTE Format", mtcOutputSMPTEFormat, F(PREFT_INT), 10328),
    PREF_ROW(L"MTC Output Offset", mtcOutputOffset, F(PREFT_TIME), 10329),
    PREF_ROW(L"MTC Output Use Internal Timer", mtcOutputUseInternalTimer, F(PREFT_BOOL), 10330),
    PREF_ROW(L"MTC Output Send FF Msgs", mtcOutputSendFFMsgs, F(PREFT_BOOL), 10331),
    PREF_ROW(L"MTC Output Gen on Rec", mtcOutputGenOnRec, F(PREFT_BOOL), 10332),
    PREF_ROW(L"MTC Output Always Open", mtcOutputAlwaysOpen, F(PREFT_BOOL), 10333),
    PREF_ROW(L"MTC Output TimerRes", mtcOutputTimerRes, F(PREFT_UINT), 10334),
    PREF_ROW(L"MTC Output TimerPer", mtcOutputTimerPer, F(PREFT_UINT), 10335),
    PREF_SEPARATOR,
    PREF_ROW(L"MCLK Output Device Name", mclkOutputDeviceName, F(PREFT_TEXT), 10336),
    PREF_ROW(L"MCLK Output Device", mclkOutputDevice, F(PREFT_INT), 10680),
    PREF_ROW(L"MCLK Output Tempo", mclkOutputTempo, F(PREFT_DOUBLE), 10337),
    PREF_ROW(L"MCLK Output Start Msg", mclkOutputStartMsg, F(PREFT_INT), 10338),
    PREF_ROW(L"MCLK Output Start SPP", mclkOutputStartSPP, F(PREFT_BOOL), 10339),
    PREF_ROW(L"MCLK Output Send SPP", mclkOutputSendSPP, F(PREFT_BOOL), 10340),
    PREF_ROW(L"MCLK Output Always Open", mclkOutputAlwaysOpen, F(PREFT_BOOL), 10341),
    PREF_ROW(L"MCLK Output Use Internal Timer", mclkOutputUseInternalTimer, F(PREFT_BOOL), 10342),
    PREF_ROW(L"MCLK Output TimerRes", mclkOutputTimerRes, F(PREFT_UINT), 10343),
    PREF_ROW(L"MCLK Output TimerPer", mclkOutputTimerPer, F(PREFT_UINT), 10344),
    PREF_ROW(L"MCLK Output Gen on Rec", mclkOutputGenOnRec, F(PREFT_BOOL), 10345),
    PREF_SEPARATOR,
    PREF_ROW(L"Ctrl Surface Hardware", ctrlSurfaceHardware, F(PREFT_TEXT), 10395),
    PREF_ROW(L"Ctrl Surface Map", ctrlSurfaceMap, F(PREFT_TEXT), 10396),
    PREF_ROW(L"Ctrl Surface Input Device Name", ctrlSurfaceInputDeviceName, F(PREFT_TEXT), 10397),
    PREF_ROW(L"Ctrl Surface Input Device", ctrlSurfaceInputDevice, F(PREFT_INT), 10398),
    PREF_ROW(L"Ctrl Surface Output Device Name", ctrlSurfaceOutputDeviceName, F(PREFT_TEXT), 10399),
    PREF_ROW(L"Ctrl Surface Output Device", ctrlSurfaceOutputDevice, F(PREFT_INT), 10400),
    PREF_SEPARATOR,
    PREF_ROW(L"Reader Max Outstanding IO's", readerMaxOutstandingIOs, F(PREFT_UINT), 10260),
    PREF_ROW(L"Reader buffer size (bytes)", readerBufferSizeBytes, F(PREFT_HEX), 10261),
    PREF_ROW(L"Reader rendering buffer size (bytes)", readerRenderingBufferSizeBytes, F(PREFT_UINT), 10781),
    PREF_ROW(L"Reader pool min  size (bytes)", readerPoolMinSizeBytes, F(PREFT_HEX), 10273),
    PREF_ROW(L"Reader pool grow size (bytes)", readerPoolGrowSizeBytes, F(PREFT_UINT), 10262),
    PREF_ROW(L"Reader pool limit (bytes)", readerPoolLimitBytes, F(PREFT_HEX), 10263),
    PREF_ROW(L"Reader rendering pool limit (bytes)", readerRenderingPoolLimitBytes, F(PREFT_UINT), 10782),
    PREF_ROW(L"Reader Disable OverlappedIO", readerDisableOverlappedIO, F(PREFT_BOOL), 10264),
    PREF_SEPARATOR,
    PREF_ROW(nullptr, videoBackground.red, F(PREFT_REAL), 10165),
    PREF_ROW(nullptr, videoBackground.green, F(PREFT_REAL), 10166),
    PREF_ROW(nullptr, videoBackground.blue, F(PREFT_REAL), 10167),
    PREF_ROW(nullptr, videoBackground.alpha, F(PREFT_REAL), 10168),
    PREF_ROW(L"DefVidTrackRed", videoTrackColor.red, F(PREFT_REAL), 10116),
    PREF_ROW(L"DefVidTrackGreen", videoTrackColor.green, F(PREFT_REAL), 10117),
    PREF_ROW(L"DefVidTrackBlue", videoTrackColor.blue, F(PREFT_REAL), 10118),
    PREF_ROW(L"DefVidTrackAlpha", videoTrackColor.alpha, F(PREFT_REAL), 10119),
    PREF_ROW(nullptr, eventColor.red, F(PREFT_REAL), 10161),
    PREF_ROW(nullptr, eventColor.green, F(PREFT_REAL), 10162),
    PREF_ROW(nullptr, eventColor.blue, F(PREFT_REAL), 10163),
    PREF_ROW(nullptr, eventColor.alpha, F(PREFT_REAL), 10164),
    PREF_ROW(nullptr, fadeTopColor.red, F(PREFT_REAL), 10120),
    PREF_ROW(nullptr, fadeTopColor.green, F(PREFT_REAL), 10121),
    PREF_ROW(nullptr, fadeTopColor.blue, F(PREFT_REAL), 10122),
    PREF_ROW(nullptr, fadeTopColor.alpha, F(PREFT_REAL), 10123),
    PREF_ROW(nullptr, fadeBottomColor.red, F(PREFT_REAL), 10124),
    PREF_ROW(nullptr, fadeBottomColor.green, F(PREFT_REAL), 10125),
    PREF_ROW(nullptr, fadeBottomColor.blue, F(PREFT_REAL), 10126),
    PREF_ROW(nullptr, fadeBottomColor.alpha, F(PREFT_REAL), 10127),
    PREF_ROW(L"DefVidErrRed", videoErrorColor.red, F(PREFT_REAL), 10128),
    PREF_ROW(L"DefVidErrGreen", videoErrorColor.green, F(PREFT_REAL), 10129),
    PREF_ROW(L"DefVidErrBlue", videoErrorColor.blue, F(PREFT_REAL), 10130),
    PREF_ROW(L"DefVidErrAlpha", videoErrorColor.alpha, F(PREFT_REAL), 10131),
    PREF_ROW(nullptr, previewBurnIn, F(PREFT_BOOL), 10186),
    PREF_ROW(nullptr, previewIsolateField, F(PREFT_INT), 10187),
    PREF_ROW(L"Def Vid Render Width", defVidRenderWidth, F(PREFT_INT), 10169),
    PREF_ROW(L"Def Vid Render Height", defVidRenderHeight, F(PREFT_INT), 10170),
    PREF_ROW(nullptr, videoPixelType, F(PREFT_INT), 10171),
    PREF_ROW(nullptr, videoFormatWord, F(PREFT_INT), 10172),
    PREF_ROW(nullptr, videoFieldOrder, F(PREFT_INT), 10173),
    PREF_ROW(nullptr, videoPixelAspect, F(PREFT_DOUBLE), 10184),
    PREF_ROW(nullptr, videoFormatExtra, F(PREFT_DOUBLE), 10185),
    PREF_ROW(nullptr, videoSwitch1, F(PREFT_BOOL), 10176),
    PREF_ROW(nullptr, videoSwitch2, F(PREFT_BOOL), 10177),
    PREF_ROW(nullptr, videoSwitch3, F(PREFT_BOOL), 10178),
    PREF_ROW(nullptr, videoSwitch4, F(PREFT_BOOL), 10179),
    PREF_ROW(nullptr, videoDeinterlace, F(PREFT_INT), 10358),
    PREF_ROW(nullptr, pref10180, F(PREFT_INT), 10180),
    PREF_ROW(nullptr, pref10181, F(PREFT_INT), 10181),
    PREF_ROW(nullptr, pref10144, F(PREFT_UINT), 10144),
    PREF_ROW(nullptr, pref10144, F(PREFT_UINT), 10144),
    PREF_ROW(nullptr, pref10144, F(PREFT_UINT), 10144),
    PREF_ROW(nullptr, videoRenderQuality, F(PREFT_INT), 10147),
    PREF_ROW(nullptr, videoPreviewQuality, F(PREFT_HEX), 10182),
    PREF_ROW(nullptr, videoRenderOption1, F(PREFT_INT), 10305),
    PREF_ROW(nullptr, videoRenderOption2, F(PREFT_DOUBLE), 10306),
    PREF_ROW(nullptr, videoMotionBlurType, F(PREFT_INT), 10307),
    PREF_ROW(nullptr, pref10301, F(PREFT_BOOL), 10301),
    PREF_ROW(nullptr, pref10302, F(PREFT_INT), 10302),
    PREF_ROW(nullptr, pref10302, F(PREFT_INT), 10302),
    PREF_ROW(nullptr, pref10302, F(PREFT_INT), 10302),
    PREF_ROW(nullptr, actionSafeArea, F(PREFT_DOUBLE), 10308),
    PREF_ROW(nullptr, titleSafeArea, F(PREFT_DOUBLE), 10309),
    PREF_ROW(nullptr, gridDivisionsX, F(PREFT_INT), 10310),
    PREF_ROW(nullptr, gridDivisionsY, F(PREFT_INT), 10311),
    PREF_ROW(nullptr, fullScreenMonitor, F(PREFT_BOOL), 10409),
    PREF_ROW(nullptr, fullScreenMode, F(PREFT_INT), 10402),
    PREF_ROW(nullptr, fullScreenDevice, F(PREFT_TEXT), 10403),
    PREF_ROW(nullptr, fullScreenWidth, F(PREFT_INT), 10404),
    PREF_ROW(nullptr, fullScreenHeight, F(PREFT_INT), 10405),
    PREF_ROW(nullptr, fullScreenDepth, F(PREFT_INT), 10406),
    PREF_ROW(nullptr, pref10312, F(PREFT_BOOL), 10312),
    PREF_ROW(nullptr, pref10359, F(PREFT_UINT), 10359),
    PREF_ROW(nullptr, pref10360, F(PREFT_UINT), 10360),
    PREF_ROW(nullptr, pref10361, F(PREFT_UINT), 10361),
    PREF_ROW(nullptr, pref10362, F(PREFT_UINT), 10362),
    PREF_ROW(nullptr, pref10363, F(PREFT_UINT), 10363),
    PREF_ROW(nullptr, pref10364, F(PREFT_UINT), 10364),
    PREF_ROW(nullptr, pref10365, F(PREFT_UINT), 10365),
    PREF_ROW(nullptr, syncCursor, F(PREFT_BOOL), 10443),
    PREF_ROW(nullptr, confirmMediaDelete, F(PREFT_BOOL), 10314),
    PREF_ROW(nullptr, saveTrimmerMarkers, F(PREFT_BOOL), 10315),
    PREF_ROW(nullptr, trimmerOnDoubleClick, F(PREFT_BOOL), 10352),
    PREF_ROW(nullptr, trimmerHistoryNameFirst, F(PREFT_BOOL), 10413),
    PREF_ROW(L"Trimmer Uses Media Frame Rate", trimmerUsesMediaFrameRate, F(PREFT_BOOL), 10455),
    PREF_ROW(L"Trimmer Video/Audio Relative Heights", trimmerVideoAudioRelativeHeights, F(PREFT_INT), 10472),
    PREF_ROW(L"Trimmer Non-Data Area", trimmerNonDataArea, F(PREFT_INT), 10475),
    PREF_ROW(L"Event Group Selection", eventGroupSelection, F(PREFT_BOOL), 10473),
    PREF_ROW(L"Default Event Group Flags", defaultEventGroupFlags, F(PREFT_UINT), 10474),
    PREF_ROW(L"Auto clean preview folder", autoCleanPreviewFolder, F(PREFT_BOOL), 10370),
    PREF_ROW(L"Min MB to trigger preview drive cleanup", minMBToTriggerPreviewDriveCleanup, F(PREFT_UINT), 10371),
    PREF_ROW(L"Show Zarn Video Plug-ins Only", showZarnVideoPlugInsOnly, F(PREFT_BOOL), 10372),
    PREF_ROW(L"Save Markers", saveMarkers, F(PREFT_BOOL), 10381),
    PREF_ROW(nullptr, renderProgressInPreview, F(PREFT_BOOL), 10382),
    PREF_ROW(L"Update Preview Every X Frames", updatePreviewEveryXFrames, F(PREFT_UINT), 10383),
    PREF_ROW(nullptr, pref10384, F(PREFT_BOOL), 10384),
    PREF_ROW(nullptr, pref10385, F(PREFT_BOOL), 10385),
    PREF_ROW(nullptr, keepPrerenders, F(PREFT_BOOL), 10389),
    PREF_ROW(nullptr, prerenderFolder, F(PREFT_TEXT), 10390),
    PREF_ROW(L"Crush Dragged Events To Bottom", crushDraggedEventsToBottom, F(PREFT_BOOL), 10392),
    PREF_ROW(L"Crush Dragged Events To Selected", crushDraggedEventsToSelected, F(PREFT_BOOL), 10393),
    PREF_ROW(nullptr, closeMediaWhenInactive, F(PREFT_BOOL), 10401),
    PREF_SEPARATOR,
    PREF_ROW(L"RUVO Load Method 2=all 0=none", loopImportMethod, F(PREFT_INT), 10407),
    PREF_SEPARATOR,
    PREF_ROW(nullptr, cdBurnSpeed, F(PREFT_INT), 10489),
    PREF_ROW(nullptr, cdBurnDevice1, F(PREFT_TEXT), 10490),
    PREF_ROW(nullptr, cdBurnDevice2, F(PREFT_TEXT), 10491),
    PREF_ROW(nullptr, cdBurnDevice3, F(PREFT_TEXT), 10492),
    PREF_ROW(nullptr, cdBurnDeviceA, F(PREFT_INT), 10493),
    PREF_ROW(nullptr, cdBurnDeviceB, F(PREFT_INT), 10494),
    PREF_ROW(nullptr, cdBurnDeviceC, F(PREFT_INT), 10495),
    PREF_ROW(nullptr, cdDaoValue1, F(PREFT_INT), 10690),
    PREF_ROW(nullptr, cdDaoValue2, F(PREFT_INT), 10691),
    PREF_ROW(nullptr, cdTaoValue1, F(PREFT_INT), 10496),
    PREF_ROW(nullptr, cdTaoValue2, F(PREFT_INT), 10497),
    PREF_ROW(L"Test Write Before Burn", testWriteBeforeBurn, F(PREFT_BOOL), 10498),
    PREF_ROW(nullptr, cdExtractSpeed, F(PREFT_INT), 10499),
    PREF_ROW(nullptr, cdExtractDevice1, F(PREFT_TEXT), 10500),
    PREF_ROW(nullptr, cdExtractDevice2, F(PREFT_TEXT), 10501),
    PREF_ROW(nullptr, cdExtractDevice3, F(PREFT_TEXT), 10502),
    PREF_ROW(nullptr, cdExtractDeviceA, F(PREFT_INT), 10503),
    PREF_ROW(nullptr, cdExtractDeviceB, F(PREFT_INT), 10504),
    PREF_ROW(nullptr, cdExtractDeviceC, F(PREFT_INT), 10505),
    PREF_ROW(nullptr, cdExtractValue1, F(PREFT_INT), 10506),
    PREF_ROW(nullptr, cdExtractValue2, F(PREFT_INT), 10507),
    PREF_ROW(nullptr, cdExtractOptimisation, F(PREFT_INT), 10508),
    PREF_ROW(nullptr, cdAutonameTracks, F(PREFT_BOOL), 10509),
    PREF_ROW(nullptr, cdSwitch1, F(PREFT_BOOL), 10700),
    PREF_ROW(nullptr, cdSwitch2, F(PREFT_BOOL), 10701),
    PREF_ROW(nullptr, cdSwitch3, F(PREFT_BOOL), 10702),
    PREF_SEPARATOR,
    PREF_ROW(L"Create Audio Proxy Files", createAudioProxyFiles, F(PREFT_BOOL), 10408),
    PREF_ROW(L"Enable Inverse Telecine", enableInverseTelecine, F(PREFT_BOOL), 10410),
    PREF_ROW(L"Enable Advanced Mouse Wheel Support", mouseWheel, F(PREFT_BOOL), 10411),
    PREF_ROW(nullptr, multimediaKeys, F(PREFT_BOOL), 10412),
    PREF_ROW(nullptr, renderWave64, F(PREFT_BOOL, PREFF_NOTSTORED), 10414),
    PREF_ROW(nullptr, overlayDevice, F(PREFT_INT), 10416),
    PREF_ROW(nullptr, overlayOff, F(PREFT_BOOL), 10417),
    PREF_ROW(nullptr, overlaySwitch, F(PREFT_BOOL), 10418),
    PREF_ROW(nullptr, showEventButtons, F(PREFT_BOOL), 10422),
    PREF_ROW(nullptr, refreshVideoDevices, F(PREFT_BOOL), 10426),
    PREF_ROW(nullptr, videoDeviceClsid, F(PREFT_TEXT), 10427),
    PREF_ROW(nullptr, renameNewMarkers, F(PREFT_BOOL), 10428),
    PREF_ROW(nullptr, explorerAutoRefresh, F(PREFT_BOOL), 10445),
    PREF_ROW(L"Refresh network drive if auto-refresh on", refreshNetworkDriveIfAutoRefreshOn, F(PREFT_BOOL), 10470),
    PREF_ROW(nullptr, pref10446, F(PREFT_INT), 10446),
    PREF_ROW(nullptr, renderLoopOnly, F(PREFT_BOOL), 10449),
    PREF_ROW(nullptr, loopEvents, F(PREFT_BOOL), 10452),
    PREF_ROW(nullptr, autoOverlapMedia, F(PREFT_BOOL), 10450),
    PREF_ROW(nullptr, pref10451, F(PREFT_TIME), 10451),
    PREF_ROW(nullptr, pref10430, F(PREFT_TEXT), 10430),
    PREF_ROW(nullptr, ignoreThirdPartyDv, F(PREFT_BOOL, PREFF_NOTSTORED), 10456),
    PREF_ROW(nullptr, useMicrosoftDv, F(PREFT_BOOL, PREFF_NOTSTORED), 10552),
    PREF_ROW(nullptr, strictAvi2, F(PREFT_BOOL, PREFF_NOTSTORED), 10457),
    PREF_ROW(nullptr, noMultiprocessorAvi, F(PREFT_BOOL, PREFF_NOTSTORED), 10584),
    PREF_ROW(L"Video render seek swait", videoRenderSeekSwait, F(PREFT_UINT), 10458),
    PREF_ROW(nullptr, projectBackups, F(PREFT_BOOL), 10461),
    PREF_ROW(nullptr, preservePitch, F(PREFT_BOOL), 10462),
    PREF_ROW(nullptr, recompressEditedFrames, F(PREFT_BOOL), 10463),
    PREF_ROW(L"Default Track Volume", defaultTrackVolume, F(PREFT_REAL), 10465),
    PREF_ROW(L"Enable VideoPreview Cached Drawing", enableVideoPreviewCachedDrawing, F(PREFT_BOOL), 10466),
    PREF_ROW(nullptr, fileIoReset, F(PREFT_BOOL, PREFF_NOTSTORED), 10467),
    PREF_ROW(nullptr, renderStretchVideo, F(PREFT_BOOL), 10469),
    PREF_ROW(L"Enable AutoSave", enableAutoSave, F(PREFT_BOOL), 10486),
    PREF_ROW(L"cxTransitionPaneSplitter", cxTransitionPaneSplitter, F(PREFT_INT), 10487),
    PREF_ROW(L"cxVideoFxPaneSplitter", cxVideoFxPaneSplitter, F(PREFT_INT), 10488),
    PREF_ROW(L"cxMediaPoolPaneSplitter", cxMediaPoolPaneSplitter, F(PREFT_UINT), 10699),
    PREF_ROW(L"fCreateNewGeneratorInstance", fCreateNewGeneratorInstance, F(PREFT_BOOL), 10477),
    PREF_ROW(L"Max run-length of video pre-renders (frames)", maxPrerenderRunFrames, F(PREFT_UINT), 10511),
    PREF_ROW(L"Use AlphaBlend For TrackMute", useAlphaBlendForTrackMute, F(PREFT_BOOL), 10512),
    PREF_ROW(L"ntGroupEdgeSlop", ntGroupEdgeSlop, F(PREFT_TIME), 10514),
    PREF_ROW(L"DVPrint fPrintAudioTone", dvPrintPrintAudioTone, F(PREFT_BOOL), 10515),
    PREF_ROW(L"DVPrint dsPrintLeader", dvPrintPrintLeader, F(PREFT_TIME), 10516),
    PREF_ROW(L"DVPrint dsPrintLeaderBlack", dvPrintPrintLeaderBlack, F(PREFT_TIME), 10517),
    PREF_ROW(L"DVPrint dsPrintTrailerBlack", dvPrintPrintTrailerBlack, F(PREFT_TIME), 10518),
    PREF_ROW(L"DVPrint ixPrintPatternPreset", dvPrintPrintPatternPreset, F(PREFT_INT), 10519),
    PREF_ROW(L"DVPrint ixPrintTemplate", dvPrintPrintTemplate, F(PREFT_INT), 10520),
    PREF_ROW(L"DVPrint fAutoPrint", dvPrintAutoPrint, F(PREFT_BOOL), 10521),
    PREF_ROW(L"DVPrint dsPrintManualDelay", dvPrintPrintManualDelay, F(PREFT_TIME), 10522),
    PREF_ROW(L"DVPrint fBeepDuringCountDown", dvPrintBeepDuringCountDown, F(PREFT_BOOL), 10523),
    PREF_ROW(L"fLimitVariableFramerateToFrames", fLimitVariableFramerateToFrames, F(PREFT_BOOL), 10526),
    PREF_ROW(L"cbMaxVideoRamBuffer", cbMaxVideoRamBuffer, F(PREFT_UINT), 10527),
    PREF_ROW(L"Load FF plugins from all hives", loadFFPluginsFromAllHives, F(PREFT_BOOL, PREFF_NOTSTORED), 10529),
    PREF_ROW(L"Refresh fileio plugin cache", refreshFileioPluginCache, F(PREFT_BOOL, PREFF_NOTSTORED), 10618),
    PREF_ROW(L"Use WMF9 reader in preference to WMF8", useWMF9ReaderInPreferenceToWMF8, F(PREFT_BOOL, PREFF_NOTSTORED), 10670),
    PREF_ROW(L"Ignore fact chunk in compressed WAV files", ignoreFactChunkInCompressedWav, F(PREFT_BOOL, PREFF_NOTSTORED), 10725),
    PREF_ROW(L"Write encode statistics to text file", writeEncodeStatisticsToTextFile, F(PREFT_BOOL, PREFF_NOTSTORED), 10530),
    PREF_ROW(L"Write encode log to text file", writeEncodeLogToTextFile, F(PREFT_BOOL, PREFF_NOTSTORED), 10743),
    PREF_ROW(L"Save WMF9 render profile to text file", saveWMF9RenderProfileToTextFile, F(PREFT_BOOL, PREFF_NOTSTORED), 10737),
    PREF_ROW(L"fNewMenus", newMenus, F(PREFT_BOOL), 10532),
    PREF_ROW(L"eHistogram", eHistogram, F(PREFT_INT), 10533),
    PREF_ROW(L"fEnableVideoOverlays", fEnableVideoOverlays, F(PREFT_BOOL), 10534),
    PREF_ROW(L"fPreviousGrayscale", fPreviousGrayscale, F(PREFT_BOOL), 10535),
    PREF_ROW(L"cxGeneratorPaneSplitter", cxGeneratorPaneSplitter, F(PREFT_INT), 10536),
    PREF_ROW(L"rgbChecker1", rgbChecker1, F(PREFT_HEX), 10537),
    PREF_ROW(L"rgbChecker2", rgbChecker2, F(PREFT_HEX), 10538),
    PREF_ROW(L"msAutoSaveInterval", autoSaveInterval, F(PREFT_UINT), 10539),
    PREF_ROW(L"Make Movie Target Default", makeMovieTargetDefault, F(PREFT_INT), 10541),
    PREF_ROW(L"Make Movie Player Installer", makeMoviePlayerInstaller, F(PREFT_TEXT), 10540),
    PREF_ROW(L"fResetFPUParanoia", fResetFPUParanoia, F(PREFT_BOOL), 10542),
    PREF_ROW(L"eDefEnvVideoKeyframeType", defVideoKeyframeType, F(PREFT_INT), 10543),
    PREF_ROW(L"eDefEnvVideoMotionType", eDefEnvVideoMotionType, F(PREFT_INT), 10544),
    PREF_ROW(L"eDefEnvVideoASRType", defEnvVideoASRType, F(PREFT_INT), 10548),
    PREF_ROW(L"eDefEnvAudioASRType", defEnvAudioASRType, F(PREFT_INT), 10551),
    PREF_SEPARATOR,
    PREF_ROW(nullptr, twainSource, F(PREFT_TEXT), 10553),
    PREF_ROW(L"Save acquired TWAIN device as PNG", saveAcquiredTWAINDeviceAsPNG, F(PREFT_BOOL), 10554),
    PREF_ROW(L"Save snapshot as PNG", saveSnapshotAsPNG, F(PREFT_BOOL), 10555),
    PREF_ROW(L"Ask user to select source", askUserToSelectSource, F(PREFT_BOOL), 10556),
    PREF_ROW(L"Notify the user of the acquired filename", notifyTheUserOfTheAcquiredFilename, F(PREFT_BOOL), 10557),
    PREF_SEPARATOR,
    PREF_ROW(L"CD Use Aspi (disable on NT only)", cdUseAspi, F(PREFT_BOOL), 10565),
    PREF_ROW(L"CD Use SPTI Direct (enable on NT only)", cdUseSptiDirect, F(PREFT_BOOL), 10566),
    PREF_ROW(L"CD Autodetect Drives", cdAutodetectDrives, F(PREFT_BOOL), 10567),
    PREF_ROW(L"Enable Dynamic Video Caching", enableDynamicVideoCaching, F(PREFT_BOOL), 10568),
    PREF_ROW(L"Snapshot Save Path", snapshotSavePath, F(PREFT_TEXT), 10569),
    PREF_ROW(nullptr, snapshotDisplayAspect, F(PREFT_BOOL), 10570),
    PREF_ROW(nullptr, defaultCompositeMode, F(PREFT_INT), 10571),
    PREF_ROW(nullptr, compositorClsid, F(PREFT_TEXT), 10572),
    PREF_ROW(nullptr, videoTrackFx1, F(PREFT_TEXT), 10573),
    PREF_ROW(nullptr, videoTrackFx2, F(PREFT_TEXT), 10574),
    PREF_ROW(nullptr, videoTrackFx3, F(PREFT_TEXT), 10575),
    PREF_ROW(nullptr, videoTrackFx4, F(PREFT_TEXT), 10576),
    PREF_ROW(nullptr, defaultTrackFlags, F(PREFT_HEX), 10577),
    PREF_ROW(nullptr, pref10585, F(PREFT_BOOL), 10585),
    PREF_ROW(nullptr, pref10586, F(PREFT_BOOL), 10586),
    PREF_ROW(L"Show Record Gain fader", showRecordGainFader, F(PREFT_BOOL), 10587),
    PREF_ROW(L"Linear Scrub", linearScrub, F(PREFT_BOOL), 10588),
    PREF_ROW(L"Positional Timeline Scrub", positionalTimelineScrub, F(PREFT_BOOL), 10589),
    PREF_ROW(L"Allow Ctrl+drag scrub over events", allowCtrlDragScrubOverEvents, F(PREFT_BOOL), 10607),
    PREF_ROW(L"Swap JKL keys", swapJKLKeys, F(PREFT_BOOL), 10590),
    PREF_ROW(L"Make spacebar and F12 Play/Pause instead of Play/Stop", spacebarPlayPause, F(PREFT_BOOL), 10592),
    PREF_ROW(L"Attempt 32Bit Decompression", attempt32BitDecompression, F(PREFT_BOOL), 10591),
    PREF_ROW(nullptr, alwaysDrawMarkerLines, F(PREFT_BOOL), 10593),
    PREF_ROW(L"Light Selection Alpha", lightSelectionAlpha, F(PREFT_INT), 10594),
    PREF_ROW(L"Heavy Selection Alpha", heavySelectionAlpha, F(PREFT_INT), 10595),
    PREF_ROW(L"Header Selection Alpha", headerSelectionAlpha, F(PREFT_INT), 10598),
    PREF_ROW(L"Selected Event Selections Intersection Alpha", selectionIntersectionAlpha, F(PREFT_INT), 10599),
    PREF_ROW(L"Blend waveforms with selection color", blendWaveformsWithSelectionColor, F(PREFT_BOOL), 10596),
    PREF_ROW(L"Event selection outline thickness", eventSelectionOutlineThickness, F(PREFT_UINT), 10597),
    PREF_ROW(L"Use Event Data Inversion to draw events", useEventDataInversionToDrawEvents, F(PREFT_BOOL), 10600),
    PREF_ROW(L"Draw Envelope Highlights", drawEnvelopeHighlights, F(PREFT_BOOL), 10601),
    PREF_ROW(L"Close Render Dialog on Complete", closeRenderDialogOnComplete, F(PREFT_BOOL), 10619),
    PREF_ROW(nullptr, cdTrackGap, F(PREFT_INT), 10602),
    PREF_ROW(nullptr, noZoomAnimations, F(PREFT_BOOL), 10603),
    PREF_ROW(L"Memory needed by Tovin (MB)", memoryNeededByTovinMB, F(PREFT_INT), 10604),
    PREF_ROW(L"Video  Plug-In Path", videoPluginPath, F(PREFT_TEXT), 10605),
    PREF_ROW(L"Do not prompt for Record Files Path", doNotPromptForRecordFilesPath, F(PREFT_BOOL), 10606),
    PREF_ROW(L"Default VideoTemplate", defaultVideoTemplate, F(PREFT_TEXT), 10608),
    PREF_ROW(nullptr, pref10610, F(PREFT_UINT), 10610),
    PREF_ROW(nullptr, pref10611, F(PREFT_UINT), 10611),
    PREF_ROW(nullptr, pref10612, F(PREFT_UINT), 10612),
    PREF_ROW(nullptr, pref10613, F(PREFT_UINT), 10613),
    PREF_ROW(nullptr, pref10614, F(PREFT_UINT), 10614),
    PREF_ROW(nullptr, pref10615, F(PREFT_UINT), 10615),
    PREF_ROW(L"Do not warn Non-Administrative Login", doNotWarnNonAdministrativeLogin, F(PREFT_BOOL), 10617),
    PREF_ROW(nullptr, autoHideDock, F(PREFT_BOOL), 10620),
    PREF_ROW(L"Enable Video Bypass Selection", enableVideoBypassSelection, F(PREFT_BOOL), 10621),
    PREF_ROW(L"video Bypass Selection x", videoBypassSelectionX, F(PREFT_REAL), 10622),
    PREF_ROW(L"Video Bypass Selection y", videoBypassSelectionY, F(PREFT_REAL), 10623),
    PREF_ROW(L"Video Bypass Selection width", videoBypassSelectionWidth, F(PREFT_REAL), 10624),
    PREF_ROW(L"Video Bypass Selection height", videoBypassSelectionHeight, F(PREFT_REAL), 10625),
    PREF_ROW(nullptr, audioEnvelopeFadeType, F(PREFT_INT), 10626),
    PREF_ROW(nullptr, videoEnvelopeFadeType, F(PREFT_INT), 10627),
    PREF_ROW(L"Default FX Parameter Automation Fade Type", defaultFXParameterAutomationFadeType, F(PREFT_INT), 10671),
    PREF_ROW(L"Auto-execute Post Edit Ripple", autoExecutePostEditRipple, F(PREFT_BOOL), 10628),
    PREF_ROW(L"Auto-execute Post Edit Ripple Command", autoExecutePostEditRippleCommand, F(PREFT_UINT), 10629),
    PREF_ROW(nullptr, editPointPreview, F(PREFT_BOOL), 10630),
    PREF_ROW(L"Use last video track's envelopes for motion blur", motionBlurFromLastVideoTrack, F(PREFT_BOOL), 10631),
    PREF_ROW(L"Don't show warning on disable of parameter in FX Automation Chooser.", noWarnFxAutomationDisable, F(PREFT_BOOL), 10660),
    PREF_ROW(L"Don't show warning on removal of automatable plugin in Plug-In Chooser.", noWarnAutomatablePluginRemoval, F(PREFT_BOOL), 10661),
    PREF_ROW(nullptr, lowPassEnable, F(PREFT_BOOL), 10650),
    PREF_ROW(nullptr, lowPassCutoff, F(PREFT_INT), 10651),
    PREF_ROW(nullptr, lowPassOrder, F(PREFT_INT), 10655),
    PREF_ROW(L"fWarnAboutAutomaticMaskFilterBypass", fWarnAboutAutomaticMaskFilterBypass, F(PREFT_BOOL), 10662),
    PREF_ROW(L"Engine read behind milliseconds", engineReadBehindMilliseconds, F(PREFT_UINT), 10652),
    PREF_ROW(L"Engine read ahead milliseconds", engineReadAheadMilliseconds, F(PREFT_UINT), 10653),
    PREF_ROW(L"Engine rendering read ahead milliseconds", engineRenderingReadAheadMilliseconds, F(PREFT_UINT), 10784),
    PREF_ROW(L"5.1->Stereo Downmix front ratio", downmix51DownmixFrontRatio, F(PREFT_REAL), 10703),
    PREF_ROW(L"5.1->Stereo Downmix rear ratio", downmix51DownmixRearRatio, F(PREFT_REAL), 10704),
    PREF_ROW(L"5.1->Stereo Downmix center ratio", downmix51DownmixCenterRatio, F(PREFT_REAL), 10705),
    PREF_ROW(L"JPEG save quality", jpegSaveQuality, F(PREFT_INT), 10663),
    PREF_ROW(L"Auxilary Video Source", auxilaryVideoSource, F(PREFT_INT), 10664),
    PREF_ROW(L"Bus Track Ruler Height", busTrackRulerHeight, F(PREFT_INT), 10659),
    PREF_ROW(L"Audio Bus Track Ruler Visible", audioBusTrackRulerVisible, F(PREFT_BOOL), 10665),
    PREF_ROW(L"Video Bus Track Ruler Visible", videoBusTrackRulerVisible, F(PREFT_BOOL), 10706),
    PREF_ROW(L"Maximum Scrub speed", maximumScrubSpeed, F(PREFT_REAL), 10667),
    PREF_ROW(L"Audio playback speed upper bound", audioPlaybackSpeedUpperBound, F(PREFT_REAL), 10668),
    PREF_ROW(L"Audio playback speed lower bound", audioPlaybackSpeedLowerBound, F(PREFT_REAL), 10669),
    PREF_ROW(L"Transport Rewind Rate", transportRewindRate, F(PREFT_DOUBLE), 10778),
    PREF_ROW(L"Transport Fast Forward Rate", transportFastForwardRate, F(PREFT_DOUBLE), 10779),
    PREF_ROW(L"Dim Mixer Output", dimMixerOutput, F(PREFT_BOOL), 10692),
    PREF_ROW(L"Dim Attenuation", dimAttenuation, F(PREFT_REAL), 10693),
    PREF_ROW(L"Tovin COM Version", tovinCOMVersion, F(PREFT_UINT, PREFF_NOTSTORED), 10694),
    PREF_ROW(nullptr, scriptFolder, F(PREFT_TEXT), 10695),
    PREF_ROW(L"Script Menu Path", scriptMenuPath, F(PREFT_TEXT), 10791),
    PREF_ROW(L"Default envelope colors", envelopeColors, F(PREFT_BLOCK, PREFF_ALWAYSSAVE), 10672),
    PREF_ROW(L"Show Unquantized event start", showUnquantizedEventStart, F(PREFT_BOOL), 10676),
    PREF_ROW(L"Show Unquantized event end", showUnquantizedEventEnd, F(PREFT_BOOL), 10677),
    PREF_ROW(nullptr, buildPeaksVisibleOnly, F(PREFT_BOOL), 10681),
    PREF_ROW(nullptr, keepBypassedFxRunning, F(PREFT_BOOL), 10683),
    PREF_ROW(nullptr, cursorPreviewLength, F(PREFT_TIME), 10689),
    PREF_ROW(L"JKL / shuttle speed", jklShuttleSpeed, F(PREFT_INT), 10696),
    PREF_ROW(L"Max Motion Blur duration", maxMotionBlurDuration, F(PREFT_REAL), 10697),
    PREF_ROW(L"Max Supersamples", maxSupersamples, F(PREFT_INT), 10698),
    PREF_ROW(L"Empty Clipboard when closing projects", emptyClipboardOnClose, F(PREFT_BOOL), 10707),
    PREF_ROW(L"Enable input monitoring on new tracks", monitorNewTracks, F(PREFT_BOOL), 10708),
    PREF_ROW(L"Use Event Center Ripple Method for Meta-Data", eventCenterRippleForMetadata, F(PREFT_BOOL), 10719),
    PREF_ROW(nullptr, enableJoystick, F(PREFT_BOOL), 10720),
    PREF_ROW(nullptr, enableThemes, F(PREFT_BOOL), 10751),
    PREF_ROW(L"Save even NOPERSIST key bindings", saveNoPersistKeys, F(PREFT_BOOL), 10752),
    PREF_ROW(L"Use Threaded Rendering Mixer", useThreadedRenderingMixer, F(PREFT_BOOL), 10721),
    PREF_ROW(L"Use High Priority Rendering Thread", useHighPriorityRenderingThread, F(PREFT_BOOL), 10722),
    PREF_ROW(L"Mixer Render buf size (ms)", mixerRenderBufSizeMs, F(PREFT_UINT), 10723),
    PREF_ROW(L"Mixer Render CircBuf Multiplier", mixerRenderCircBufMultiplier, F(PREFT_UINT), 10724),
    PREF_ROW(L"Timeslice for trackview updates during record (in ms)", recordTrackviewTimesliceMs, F(PREFT_UINT), 10726),
    PREF_ROW(L"Minimum time between screen updates for record data (in ms)", recordScreenUpdateMinMs, F(PREFT_UINT), 10727),
    PREF_ROW(L"Timestretch Quality", timestretchQuality, F(PREFT_REAL), 10728),
    PREF_ROW(L"Always wait for Disk Reads", alwaysWaitForDiskReads, F(PREFT_BOOL), 10730),
    PREF_ROW(L"Allow inverse telecine of AVI/DV", allowPulldownRemoval, F(PREFT_BOOL, PREFF_NOTSTORED), 10729),
    PREF_ROW(L"Preroll count for external video playback", prerollCountForExternalVideoPlayback, F(PREFT_INT), 10731),
    PREF_ROW(L"Pulldown Mode for External Monitor", pulldownModeForExternalMonitor, F(PREFT_INT), 10732),
    PREF_ROW(L"Pause scrub (0=off 1=dig 2=analog)", pauseScrub0Off1Dig2Analog, F(PREFT_INT), 10734),
    PREF_ROW(nullptr, edgeGrabWithoutSelection, F(PREFT_BOOL), 10736),
    PREF_ROW(L"Apply gamma correction in 3D rasterizer", applyGammaCorrectionIn3DRasterizer, F(PREFT_BOOL), 10741),
    PREF_ROW(L"A: Show automation ctrls", aShowAutomation, F(PREFT_BOOL), 10800),
    PREF_ROW(L"A: Automation writing (0=touch 1=latch)", aAutomationWrite, F(PREFT_INT), 10744),
    PREF_ROW(L"A: Automation adjustment (0=level 1=trim)", aAutomationAdjust, F(PREFT_INT), 10745),
    PREF_ROW(L"A: Automation state (0=off 1=read 2=write)", aAutomationState, F(PREFT_INT), 10780),
    PREF_ROW(L"V: Show automation ctrls", vShowAutomation, F(PREFT_BOOL), 10801),
    PREF_ROW(L"V: Automation writing (0=touch 1=latch)", vAutomationWrite, F(PREFT_INT), 10802),
    PREF_ROW(L"V: Automation adjustment (0=level 1=trim)", vAutomationAdjust, F(PREFT_INT), 10803),
    PREF_ROW(L"V: Automation state (0=off 1=read 2=write)", vAutomationState, F(PREFT_INT), 10804),
    PREF_ROW(L"Automation fade in time (ms)", automationFadeInTimeMs, F(PREFT_UINT), 10746),
    PREF_ROW(L"Automation fade out time (ms)", automationFadeOutTimeMs, F(PREFT_UINT), 10747),
    PREF_ROW(L"Automation hold threshold (ms)", automationHoldThresholdMs, F(PREFT_UINT), 10750),
    PREF_ROW(L"Automation non-touch release (ms)", automationNonTouchReleaseMs, F(PREFT_UINT), 10748),
    PREF_ROW(L"Automation record rate limiting (ms)", automationRecordRateLimitingMs, F(PREFT_UINT), 10749),
    PREF_ROW(L"Thinning gap threshold (ms)", thinningGapThresholdMs, F(PREFT_UINT), 10792),
    PREF_ROW(L"Automation GUI update period (ms)", automationGUIUpdatePeriodMs, F(PREFT_UINT), 10797),
    PREF_ROW(nullptr, pref10759, F(PREFT_TEXT), 10759),
    PREF_ROW(nullptr, smoothAutomation, F(PREFT_BOOL), 10760),
    PREF_ROW(nullptr, resetControlsOnAutomationOff, F(PREFT_BOOL), 10807),
    PREF_ROW(nullptr, pref10796, F(PREFT_BOOL), 10796),
    PREF_ROW(L"Number of Control Plug-ins allowed", numberOfControlPlugInsAllowed, F(PREFT_INT), 10761),
    PREF_ROW(L"External Control Active on Startup", extControlOnStartup, F(PREFT_BOOL), 10785),
    PREF_ROW(L"Throttle External Control Scrub", throttleExternalControlScrub, F(PREFT_INT), 10805),
    PREF_ROW(L"External Control Scrub sample delta", externalControlScrubSampleDelta, F(PREFT_INT), 10806),
    PREF_ROW(L"Control Plug-in 1", controlPlugIn1, F(PREFT_TEXT), 10762),
    PREF_ROW(L"Control Plug-in 2", controlPlugIn2, F(PREFT_TEXT), 10763),
    PREF_ROW(L"Control Plug-in 3", controlPlugIn3, F(PREFT_TEXT), 10764),
    PREF_ROW(L"Control Plug-in 4", controlPlugIn4, F(PREFT_TEXT), 10765),
    PREF_ROW(L"Control Plug-in 5", controlPlugIn5, F(PREFT_TEXT), 10766),
    PREF_ROW(L"Control Plug-in 6", controlPlugIn6, F(PREFT_TEXT), 10767),
    PREF_ROW(L"Control Surface Peak Floor", controlSurfacePeakFloor, F(PREFT_REAL), 10790),
    PREF_ROW(nullptr, panCropOption1, F(PREFT_BOOL), 10768),
    PREF_ROW(nullptr, panCropOption2, F(PREFT_BOOL), 10769),
    PREF_ROW(nullptr, panCropOption3, F(PREFT_BOOL), 10770),
    PREF_ROW(nullptr, panCropPaneWidth, F(PREFT_INT), 10771),
    PREF_ROW(nullptr, panCropGridSpacing, F(PREFT_INT), 10772),
    PREF_ROW(nullptr, panCropTool, F(PREFT_INT), 10773),
    PREF_ROW(L"Allow multiple audio reads per stream", allowMultipleAudioReadsPerStream, F(PREFT_BOOL), 10774),
    PREF_ROW(L"Audio preroll delay (mS)", audioPrerollDelayMS, F(PREFT_UINT), 10775),
    PREF_ROW(L"Audio preroll strobe (mS)", audioPrerollStrobeMS, F(PREFT_UINT), 10776),
    PREF_ROW(L"Use threaded read scheduling", useThreadedReadScheduling, F(PREFT_BOOL), 10777),
    PREF_ROW(L"Audio Mute Envelope Quickfade (nanos)", audioMuteEnvelopeQuickfadeNanos, F(PREFT_DOUBLE), 10789),
    PREF_ROW(nullptr, panCropGroupState, F(PREFT_BOOL), 10783),
    PREF_ROW(L"fUnloadExtPreviewDeviceOnLossOfFocus", unloadExtPreviewOnFocusLoss, F(PREFT_BOOL), 10786),
    PREF_ROW(L"Default Field of View", defaultFieldOfView, F(PREFT_DOUBLE), 10787),
    PREF_ROW(L"UI Blend Level", uiBlendLevel, F(PREFT_REAL), 10793),
    PREF_ROW(L"UI Saturation Level", uiSaturationLevel, F(PREFT_REAL), 10794),
    PREF_ROW(L"UI Track colors", trackColors, F(PREFT_BLOCK, PREFF_ALWAYSSAVE), 10795),
    PREF_ROW(nullptr, panCropOption4, F(PREFT_INT), 10798),
    PREF_ROW(L"Track Motion Property Control State", trackMotionPropertyControlState, F(PREFT_HEX, PREFF_ALWAYSSAVE), 10808),
    PREF_ROW(L"Track Motion Property Pane Width", trackMotionPropertyPaneWidth, F(PREFT_INT), 10809),
    PREF_ROW(L"Track Motion Keyframe Pane Height", trackMotionKeyframePaneHeight, F(PREFT_UINT), 10810),
    PREF_ROW(L"Track Motion 3D Layout preset", trackMotion3DLayoutPreset, F(PREFT_TEXT), 10811),
    PREF_ROW(L"Skip Composite Model Conversion When Loading Older Projects", skipCompositeModelConversion, F(PREFT_BOOL), 10812),
    PREF_ROW(L"Warn About Data Loss When Entering 3D Mode", warnAboutDataLossWhenEntering3DMode, F(PREFT_BOOL), 10813),
    PREF_ROW(L"Warn About Data Loss When Entering 2D Mode", warnAboutDataLossWhenEntering2DMode, F(PREFT_BOOL), 10814),
    PREF_ROW(L"Track Motion Edit State Flags", trackMotionEditStateFlags, F(PREFT_HEX, PREFF_ALWAYSSAVE), 10815),
    PREF_ROW(L"Track Motion Grids", trackMotionGrids, F(PREFT_HEX, PREFF_ALWAYSSAVE), 10816),
    PREF_ROW(L"Track Motion Rotation Snap Degrees", trackMotionRotationSnapDegrees, F(PREFT_DOUBLE), 10817),
    PREF_ROW(L"Max Track Cache Elements for 3D Rendering", maxTrackCacheElementsFor3DRendering, F(PREFT_UINT), 10818),
};

// The count follows from the table, so a new row needs no second change. It includes the
// separators and the repeated rows, and is therefore larger than the number of different
// preferences. The cast to int matches the int index used in loops such as the one in
// NormalizePreferences.
const int g_PrefDescCount = static_cast<int>(sizeof(g_PrefDescTable) / sizeof(g_PrefDescTable[0]));

// Each range is written here once: NormalizePreferences keeps the KEEP rows, the pages' fields show
// and take the FIELD rows.
#define RANGE_KEEP(metric, lo, hi) { metric, PREFR_KEEP, lo, hi, 1, 0, 0 }
// The ends are in the units the page shows, and unit is what one of them is worth in the record:
// for metric 10252, 2000 times 10000 gives the 20000000 of its KEEP row. A spin of 0 goes with the
// trackbars, which have no separate spin control. For metric 10142 the unit is 0, because decibels
// and gain are not related by a factor.
#define RANGE_FIELD(metric, use, lo, hi, unit, control, spin) { metric, use, lo, hi, unit, control, spin }

// A metric can have one row for both uses, such as 10070, or one for each, such as 10252 and
// 10142, so a lookup has to name the use it wants, as NormalizePreferences does with PREFR_KEEP.
// HUGE_VAL stands for no upper end. Where a limit depends on the machine or on another preference,
// the row gives the fixed part and the code adds the rest: the font height for 10083 and 10257,
// the memory for 10273, the buffer time for 10189. A metric clamped by NormalizePreferences needs
// a KEEP row here.
const tPREFRANGE g_PrefRangeTable[] = {
    RANGE_KEEP(10182, 1, 4),
    // General
    RANGE_KEEP(10068, 0, 1),
    RANGE_KEEP(10069, 0, 1),
    RANGE_FIELD(10070, PREFR_KEEP | PREFR_FIELD, 1, 9, 1, IDC_PREF_RECENTCOUNT, IDC_PREF_RECENTSPIN),
    // Times in milliseconds on the Editing page; the quick fade field starts at 1 ms.
    RANGE_KEEP(10252, 0, 20000000),
    RANGE_FIELD(10252, PREFR_FIELD, 1, 2000, 10000, IDC_PREF_QUICKFADE, IDC_PREF_QUICKFADESPIN),
    RANGE_FIELD(10689, PREFR_KEEP | PREFR_FIELD, 100, 20000, 10000, IDC_PREF_CURSORPREVIEW, IDC_PREF_CURSORPREVIEWSPIN),
    RANGE_FIELD(10156, PREFR_KEEP | PREFR_FIELD, 0, 60000, 10000, IDC_PREF_STILLLENGTH, IDC_PREF_STILLLENGTHSPIN),
    RANGE_FIELD(10367, PREFR_KEEP | PREFR_FIELD, 0, 60000, 10000, IDC_PREF_OVERLAP, IDC_PREF_OVERLAPSPIN),
    RANGE_FIELD(10602, PREFR_FIELD, 0, 4500, 1, IDC_PREF_CDGAP, IDC_PREF_CDGAPSPIN),
    RANGE_KEEP(10368, -1, 1),
    RANGE_KEEP(10696, 0, 2),
    RANGE_KEEP(10391, 0, 1000000000),
    // Timeline
    RANGE_KEEP(10001, 0, 0xFFFF),
    RANGE_KEEP(10004, 0, 1),
    RANGE_KEEP(10528, 0, 1),
    RANGE_KEEP(10062, 0, 2),
    RANGE_KEEP(10063, -65, HUGE_VAL),
    RANGE_KEEP(10281, 2, 199),
    // Layout sizes
    RANGE_KEEP(10079, 2, 16384),
    RANGE_KEEP(10089, 2, 16384),
    RANGE_KEEP(10354, 2, 16384),
    RANGE_KEEP(10531, 0, 1),
    RANGE_KEEP(10355, 0, 1),
    RANGE_KEEP(10464, 0, 1),
    RANGE_KEEP(10084, 0, 16384),
    RANGE_KEEP(10085, 0, 16384),
    RANGE_KEEP(10086, 0, 16384),
    RANGE_KEEP(10087, 0, 16384),
    // The UI font's text height raises the lower end.
    RANGE_KEEP(10083, 2, 16384),
    RANGE_KEEP(10257, 2, 16384),
    // Audio: the normalize level is a gain, shown in tenths of a decibel.
    RANGE_KEEP(10142, 0.25, 1),
    RANGE_FIELD(10142, PREFR_FIELD, -120, 0, 0, IDC_PREF_NORMALIZE, IDC_PREF_NORMALIZESPIN),
    RANGE_KEEP(10465, 0, 2),
    RANGE_KEEP(10151, 1, 2),
    RANGE_KEEP(10616, 3, 6),   // with the 5.1 master only
    RANGE_KEEP(10153, 0, 32),
    RANGE_KEEP(10136, 0, 9),
    // The Audio Device page's buffering trackbar moves in steps of 10 ms.
    RANGE_FIELD(10081, PREFR_KEEP | PREFR_FIELD, 1, 100, 100000, IDC_PREF_BUFFERING, 0),
    RANGE_KEEP(10459, 2, 10),
    RANGE_KEEP(10188, 100000, 20000000),
    RANGE_KEEP(10189, 100000, HUGE_VAL),   // and no more than 10188
    RANGE_KEEP(10723, 100, 2000),
    RANGE_KEEP(10724, 2, 10),
    RANGE_KEEP(10700, 0, 1),
    RANGE_KEEP(10701, 0, 1),
    RANGE_KEEP(10702, 0, 1),
    RANGE_KEEP(10273, 8388608, HUGE_VAL),   // and no more than the memory allows
    // Video
    RANGE_KEEP(10394, 0, 2),
    RANGE_KEEP(10446, 0, 2),
    RANGE_KEEP(10447, 0, 1),
    RANGE_KEEP(10449, 0, 1),
    RANGE_KEEP(10469, 0, 1),
    RANGE_KEEP(10450, 0, 1),
    RANGE_KEEP(10452, 0, 1),
    RANGE_KEEP(10451, 0, 100000000),
    RANGE_KEEP(10462, 0, 1),
    RANGE_KEEP(10315, 0, 1),
    RANGE_KEEP(10352, 0, 1),
    RANGE_KEEP(10413, 0, 1),
    RANGE_KEEP(10455, 0, 1),
    RANGE_KEEP(10472, 0, 2),
    RANGE_KEEP(10475, 1, HUGE_VAL),
    RANGE_KEEP(10476, 0, 1),
    RANGE_KEEP(10473, 0, 1),
    RANGE_KEEP(10463, 0, 1),
    RANGE_KEEP(10387, 0, 2),
    RANGE_KEEP(10016, 2000, 192000),
    RANGE_KEEP(10112, 2000, 192000),
    RANGE_KEEP(10115, 2000, 192000),
    RANGE_KEEP(10114, 8, 24),
    RANGE_KEEP(10532, 0, 1),
    RANGE_KEEP(10417, 0, 1),
    RANGE_KEEP(10418, 0, 1),
    RANGE_KEEP(10533, 0, 5),
    RANGE_KEEP(10534, 0, 1),
    RANGE_KEEP(10535, 0, 1),
    // The Video page: safe areas are fractions shown in per cent; the RAM preview is shown in MB up
    // to what the machine has.
    RANGE_FIELD(10527, PREFR_FIELD, 0, -1, 1048576, IDC_PREF_RAMPREVIEW, IDC_PREF_RAMPREVIEWSPIN),
    RANGE_FIELD(10308, PREFR_FIELD, 0, 40, 0.01, IDC_PREF_ACTIONSAFE, IDC_PREF_ACTIONSAFESPIN),
    RANGE_FIELD(10309, PREFR_FIELD, 0, 40, 0.01, IDC_PREF_TITLESAFE, IDC_PREF_TITLESAFESPIN),
    RANGE_FIELD(10310, PREFR_FIELD, 0, 20, 1, IDC_PREF_GRIDX, IDC_PREF_GRIDXSPIN),
    RANGE_FIELD(10311, PREFR_FIELD, 0, 20, 1, IDC_PREF_GRIDY, IDC_PREF_GRIDYSPIN),
    // The Display page's trackbars show fractions in per cent.
    RANGE_FIELD(10794, PREFR_FIELD, 0, 100, 0.01, IDC_PREF_SATURATION, 0),
    RANGE_FIELD(10793, PREFR_FIELD, 0, 100, 0.01, IDC_PREF_TINT, 0),
    // The MIDI timecode input page, in milliseconds; the slack's lower end follows the frame rate.
    RANGE_FIELD(10321, PREFR_FIELD, 0, 20000, 10000, IDC_PREF_FREEWHEELTIME, IDC_PREF_FREEWHEELTIMESPIN),
    RANGE_FIELD(10322, PREFR_FIELD, 0, 1000, 10000, IDC_PREF_FREEWHEELSLACK, IDC_PREF_FREEWHEELSLACKSPIN),
    RANGE_FIELD(10319, PREFR_FIELD, 1000, 5000, 10000, IDC_PREF_SYNCDELAY, IDC_PREF_SYNCDELAYSPIN),
    RANGE_FIELD(10563, PREFR_FIELD, -16, 16, 1, IDC_PREF_QFADJUST, IDC_PREF_QFADJUSTSPIN),
};

// Counts rows and not metrics: 10252 and 10142 appear twice, once for normalising and once for
// their fields. As it is computed from the array, it stays right when a row is added or removed.
const int g_PrefRangeCount = static_cast<int>(sizeof(g_PrefRangeTable) / sizeof(g_PrefRangeTable[0]));
