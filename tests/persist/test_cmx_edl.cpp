// Edit decision lists of tape-editing systems, each dialect: CMX 3600 as Avid and Final Cut write
// it and as Premiere 5.0 writes it, KWT 4530 tables (Premiere's and the plain form). Lines written
// by hand as the CMX 3600 format describes them (event numbers, reels, V/A/A2/B channels, cuts,
// dissolves with their durations, split delays, speed lines, comments naming clips, FCM) import to
// the events they mean: a dissolve is the outgoing edit running on under the incoming one, the two
// crossfaded over its duration. Bad lines are named and the rest imported.
#include <gtest/gtest.h>

#include <windows.h>

#include <random>
#include <string>
#include <vector>

#include "edl_fixture.h"
#include "include/event.h"
#include "include/take.h"
#include "include/track.h"
#include "media/avi_fixtures.h"
#include "media/media_fixtures.h"
#include "model/project.h"
#include "model/track.h"
#include "persist/edl_import.h"
#include "persist/edl_internal.h"

namespace {

using edltest::Events;
using edltest::Import;
using edltest::WriteText;

// One list and what it must become. Lines are joined with line ends by Run, and each expected
// event reads as track, start+length, file, source start+length, then any fade or speed.
struct tCMXCASE {
    const char* label;
    int32_t dialect;
    std::vector<const wchar_t*> lines;
    std::vector<std::string> events;    // edltest::Events, frames at 30 per second
    // Compared with the details of the result. Zero also means that the import must return NK_S_OK
    // and not NK_S_EDLLINES.
    int32_t badLines;
};

// Writes real media next to the list, under the names the lines use. AX.avi stands for edits that
// no comment names: their reel name alone leads to the file.
class CmxEdl : public persisttest::PersistTest {
protected:
    void SetUp() override
    {
        PersistTest::SetUp();
        // Pictures with sound, and a tone, long enough for every source time below.
        fixtures::OdmlSpec spec;
        // Thirty frames at one a second make 30 seconds of picture in a small file, matched by
        // 8000 * 30 samples of sound.
        spec.frames = 30;
        spec.rate = 1;
        fixtures::AviAudioSpec audio;
        audio.rate = 8000;
        audio.channels = 1;
        audio.data = fixtures::PcmPattern(8000 * 30, 1, 16, 3);
        spec.audio.push_back(audio);
        for (const wchar_t* name : {L"shot.avi", L"clipa.avi", L"clipb.avi", L"AX.avi"})
            fixtures::WriteOdmlAvi(dir.Path(name), spec);
        fixtures::WavSpec wav;
        wav.rate = 8000;
        wav.channels = 1;
        wav.frames = 8000 * 30;
        fixtures::WriteWav(dir.Path(L"tone.wav"), wav);
    }
    void Run(const tCMXCASE& c)
    {
        SCOPED_TRACE(c.label);
        std::wstring text;
        for (const wchar_t* l : c.lines)
            text += std::wstring(l) + L"\r\n";
        const std::wstring path = dir.Path(L"list.edl");
        WriteText(path, text);
        // A new project for each case, so no case sees the tracks of another, while the list file
        // is simply written over.
        tPROJECT* p = persisttest::NewEmptyProject();
        const auto r = Import(p, path, c.dialect);
        // Bad lines change the code but not the success: what could be read is imported, and the
        // events are compared either way.
        EXPECT_EQ(c.badLines ? NK_S_EDLLINES : NK_S_OK, r.result);
        EXPECT_EQ(c.badLines, r.details);
        EXPECT_EQ(c.events, Events(p, false));
        Project_Destroy(p);
    }
};

TEST_F(CmxEdl, EachDialectImportsToTheEventsItsLinesMean)
{
    // Worked in frames at 30 a second, with record time one hour landing at 0. In the Avid
    // dissolve the outgoing edit ends at 120 and runs on by 15 to 135, while the incoming one
    // starts at 120 from source 10 s, frame 300. The Premiere audio delay of 15 moves start 60 to
    // 75 and source 0 to 15 and cuts 90 frames to 75. The KWT video delay of 10 makes 60+60 into
    // 70+50. A speed of 60 against 30 gives x2.00.
    const tCMXCASE cases[] = {
        {"CMX 3600 (Avid): cuts on V, A and A2 named by comments; cuts that continue each other join",
         CMXEDL_AVID,
         {L"TITLE: CUTS",
          L"FCM: NON-DROP FRAME",
          L"",
          L"001  TAPE1    V     C        00:00:01:00 00:00:06:00 01:00:00:00 01:00:05:00",
          L"* FROM CLIP NAME:  shot.avi",
          L"002  TAPE2    A     C        00:00:00:00 00:00:05:00 01:00:00:00 01:00:05:00",
          L"* FROM CLIP NAME:  tone.wav",
          L"003  TAPE3    A2    C        00:00:00:00 00:00:05:00 01:00:00:00 01:00:05:00",
          L"* FROM CLIP NAME:  tone.wav",
          L"004  TAPE2    A     C        00:00:05:00 00:00:07:00 01:00:05:00 01:00:07:00",
          L"* a comment of the editor's"},
         {"V1 0+150 shot.avi 30+150", "A0 0+210 tone.wav 0+210", "A1 0+150 tone.wav 0+150"},
         0},
        {"CMX 3600 (Avid): B channels and a dissolve of 15 frames overlapping the outgoing edit",
         CMXEDL_AVID,
         {L"TITLE: DISSOLVE",
          L"FCM: NON-DROP FRAME",
          L"001  AX  B  C        00:00:00:00 00:00:04:00 01:00:00:00 01:00:04:00",
          L"* FROM CLIP NAME: clipa.avi",
          L"002  AX  B  C        00:00:04:00 00:00:04:00 01:00:04:00 01:00:04:00",
          L"002  BX  B  D    015 00:00:10:00 00:00:13:00 01:00:04:00 01:00:07:00",
          L"* FROM CLIP NAME: clipa.avi",
          L"* TO CLIP NAME: clipb.avi"},
         {"V1 0+135 clipa.avi 0+135 out15", "V1 120+90 clipb.avi 300+90 in15", "A0 0+135 clipa.avi 0+135 out15",
          "A0 120+90 clipb.avi 300+90 in15"},
         0},
        {"CMX 3600 (Premiere 5.0): REEL lines name clips, a split audio delay, a dissolve of 30 frames",
         CMXEDL_PREMIERE,
         {L"TITLE: PREMIERE",
          L"001  AX  V  C       00:00:00:00 00:00:02:00 00:00:00:00 00:00:02:00",
          L"REEL AX IS CLIP shot.avi",
          L"SPLIT:    AUDIO DELAY=  00:00:00:15",
          L"002  BX  B  C       00:00:00:00 00:00:03:00 00:00:02:00 00:00:05:00",
          L"REEL BX IS CLIP clipa.avi",
          L"003  CX  V  D  030  00:00:01:00 00:00:04:00 00:00:05:00 00:00:08:00",
          L"EFFECTS NAME IS CROSS DISSOLVE",
          L"REEL CX IS CLIP clipb.avi"},
         {"V1 0+60 shot.avi 0+60", "V1 60+120 clipa.avi 0+120 out30", "V1 150+90 clipb.avi 30+90 in30",
          "A0 75+75 clipa.avi 15+75"},
         0},
        {"KWT 4530 (Premiere 5.0): names from REEL lines, a dissolve written as seconds and frames",
         CMXEDL_KWT_PREMIERE,
         {L"TITLE: KWT",
          L"EDT   REL   MODE  TYP P S  T     P-VTR IN    P-VTR OUT   R-VTR IN    R-VTR OUT",
          L"REEL AX IS CLIP clipa.avi",
          L"001   AX    V     C              00:00:00:00 00:00:02:00 00:00:00:00 00:00:02:00",
          L"002   AX    V     C              00:00:02:00 00:00:02:00 00:00:02:00 00:00:02:00",
          L"REEL AX IS CLIP clipa.avi",
          L"REEL BX IS CLIP clipb.avi",
          L"EFFECTS NAME IS CROSS DISSOLVE",
          L"003   BX    V     D     01:00    00:00:05:00 00:00:07:00 00:00:02:00 00:00:04:00"},
         {"V1 0+90 clipa.avi 0+90 out30", "V1 60+60 clipb.avi 150+60 in30"},
         0},
        {"KWT 4530: FROM CLIP NAME, B channels, an A2 column and a video delay",
         CMXEDL_KWT,
         {L"TITLE: KWT PLAIN",
          L"EDT REL MODE  TYP P S   T     P-VTR IN     P-VTR OUT    R-VTR IN     R-VTR OUT",
          L"FROM CLIP NAME: clipa.avi",
          L"001 AX  B     C               00:00:00:00  00:00:02:00  01:00:00:00  01:00:02:00",
          L"FROM CLIP NAME: clipb.avi",
          L"002 BX  V A2  C       +00:10  00:00:02:00  00:00:04:00  01:00:02:00  01:00:04:00"},
         {"V1 0+60 clipa.avi 0+60", "V1 70+50 clipb.avi 70+50", "A0 0+60 clipa.avi 0+60", "A0 60+60 clipb.avi 60+60"},
         0},
        {"M2 speed lines play the edit faster; black, master reels and keys make no event",
         CMXEDL_AVID,
         {L"001  BL      V  C  00:00:00:00 00:00:01:00 01:00:00:00 01:00:01:00",
          L"002  BL      A  C  00:00:00:00 00:00:01:00 01:00:00:00 01:00:01:00",
          L"003  MASTER  A  C  00:00:00:00 00:00:01:00 01:00:00:00 01:00:01:00",
          L"004  AX      V  K B    00:00:00:00 00:00:01:00 01:00:01:00 01:00:02:00",
          L"005  AX      V  C  00:00:04:00 00:00:06:00 01:00:02:00 01:00:04:00",
          L"M2   AX       060.0                00:00:04:00"},
         {"V1 60+60 AX.avi 60+60 x2.00"},
         0},
        {"unknown lines, a reel that matches nothing, edits out of order, a line cut short",
         CMXEDL_AVID,
         {L"TITLE: BAD",
          L"GPI  GPI-T PULSE 001 RI +00:00:15:00",
          L"AUD  3    4",
          L"002  NOSUCH  V  C  00:00:00:00 00:00:01:00 01:00:05:00 01:00:06:00",
          L"001  AX      V  C  00:00:00:00 00:00:01:00 01:00:00:00 01:00:01:00",
          L"003  AX      V  C  00:00:00:00",
          L"M2   QQ       015.0                00:00:00:00"},
         {"V1 0+30 AX.avi 0+30", "V1 150+30 NOSUCH 0+30"},
         4},
    };
    // Run uses EXPECT only, so a failing case does not keep the later ones from running.
    for (const tCMXCASE& c : cases)
        Run(c);
}

// The same moment is written twice, before and after the FCM line, with the frame separator
// changed too. Only the second may be counted as drop-frame.
TEST_F(CmxEdl, FcmDropMakesTheFollowingSourceTimecodesDropFrame)
{
    const std::wstring path = dir.Path(L"drop.edl");
    WriteText(path, L"TITLE: DROP\r\n"
                    L"001  AX  V  C  00:01:00:02 00:01:02:02 01:00:00:00 01:00:02:00\r\n"
                    L"FCM: DROP FRAME\r\n"
                    L"002  AX  V  C  00:01:00;02 00:01:02;02 01:00:10:00 01:00:12:00\r\n");
    tPROJECT* p = persisttest::NewEmptyProject();
    EXPECT_EQ(NK_S_OK, Import(p, path, CMXEDL_AVID).result);
    tTRACK* v = static_cast<tTRACK**>(p->pTracks->pItems)[0];
    // Offsets are in units of 100 ns. For the first event, 1802 * 10000000 / 30 is 600666666.67;
    // the integer division cuts it and the added 1 gives the rounded 600666667.
    ASSERT_EQ(2, Track_GetEventCount(v));
    // 00:01:00:02 is frame 1802 at 30 frames a second; in drop-frame numbering it is frame 1800 at
    // 29.97 (frames 0 and 1 of the minute are not numbered): 60.06 seconds.
    EXPECT_EQ(1802LL * 10000000 / 30 + 1, Track_GetEvent(v, 0)->pActiveTake->nOffset);
    // 1800 frames of 1001/30000 second each are exactly 60.06 s. Non-drop counting would give
    // 600666667 here too.
    EXPECT_EQ(600600000LL, Track_GetEvent(v, 1)->pActiveTake->nOffset);
    EXPECT_EQ(100000000LL, Track_GetEvent(v, 1)->nStart) << "record timecodes stay non-drop";
    Project_Destroy(p);
}

// In frames the edits lie at 0 to 60, 30 to 90 and 90 to 120. The second overlaps the first and
// goes to A1. The third starts just where the second ends, which is no overlap, so it stays on A1.
TEST_F(CmxEdl, AnAudioEditOverlappingTheOneBeforeGoesToANewTrackAndOneAfterItStays)
{
    const std::wstring path = dir.Path(L"audio.edl");
    WriteText(path, L"001  AX  A   C  00:00:00:00 00:00:02:00 01:00:00:00 01:00:02:00\r\n"
                    L"002  AX  A   C  00:00:10:00 00:00:12:00 01:00:01:00 01:00:03:00\r\n"
                    L"003  AX  A2  C  00:00:20:00 00:00:21:00 01:00:03:00 01:00:04:00\r\n"
                    L"* FROM CLIP NAME: tone.wav\r\n");
    tPROJECT* p = persisttest::NewEmptyProject();
    EXPECT_EQ(NK_S_OK, Import(p, path, CMXEDL_AVID).result);
    // The comment names the last edit and the one before it of its reel that had no name.
    const std::vector<std::string> expected = {"A0 0+60 AX.avi 0+60", "A1 30+60 tone.wav 300+60", "A1 90+30 tone.wav 600+30"};
    // The first edit is still called AX.avi: the comment reaches back one edit and no further.
    EXPECT_EQ(expected, Events(p, false));
    Project_Destroy(p);
}

// Guards against work that grows with the square of the list, and against limits on event numbers,
// which reach six digits here.
TEST_F(CmxEdl, AHundredThousandEditLinesImport)
{
    std::wstring text = L"TITLE: LONG\r\nFCM: NON-DROP FRAME\r\n";
    const int n = 100000;
    wchar_t line[200];
    // Source seconds go 0 to 1, 2 to 3, 4 to 5, while record seconds follow each other without a
    // gap. Without the skipped source second, edits that continue each other would be joined and
    // the count would fall.
    for (int i = 0; i < n; ++i) {
        // Every edit a second long, each from another source second, so that none join.
        const int at = i, src = 2 * i;
        // The last source time is 55:33:19 and the last record time 27:46:40. Hours thus pass 24
        // but keep two digits, and the line stays well within the buffer.
        swprintf(line, 200, L"%06d  AX  V  C  %02d:%02d:%02d:00 %02d:%02d:%02d:00 %02d:%02d:%02d:00 %02d:%02d:%02d:00\r\n",
                 i + 1, src / 3600, src / 60 % 60, src % 60, (src + 1) / 3600, (src + 1) / 60 % 60, (src + 1) % 60,
                 at / 3600, at / 60 % 60, at % 60, (at + 1) / 3600, (at + 1) / 60 % 60, (at + 1) % 60);
        text += line;
    }
    const std::wstring path = dir.Path(L"long.edl");
    WriteText(path, text);
    tPROJECT* p = persisttest::NewEmptyProject();
    const auto r = Import(p, path, CMXEDL_AVID);
    EXPECT_EQ(NK_S_OK, r.result);
    tTRACK* v = static_cast<tTRACK**>(p->pTracks->pItems)[0];
    // One event for each line: none joined, lost or refused.
    EXPECT_EQ(n, Track_GetEventCount(v));
    EXPECT_TRUE(Track_IsSorted(v));
    Project_Destroy(p);
}

// The good edits are the first and the last of the list, so the import has to read through all the
// noise and not give up after the lines it names.
TEST_F(CmxEdl, AHundredThousandLinesOfGarbageImportTheEditsAmongThemAndNameTwentyLines)
{
    // Printable junk, control characters and bytes of other code pages, never a line end; two edits
    // of the list hide among them.
    std::mt19937 random(47);
    std::wstring text = L"TITLE: NOISE\r\n001  AX  V  C  00:00:00:00 00:00:01:00 01:00:00:00 01:00:01:00\r\n";
    for (int i = 0; i < 100000; ++i) {
        // Between 1 and 60 characters, so no line is empty.
        std::wstring line(1 + random() % 60, L' ');
        for (wchar_t& c : line) {
            const uint32_t r = random() % 100;
            // About 80 in 100 are printable, 0x21 to 0x7E; 10 are control characters 1 to 9, tab
            // included; 10 lie from 0xA0 to 0xFE. Line feed (10) and carriage return (13) cannot
            // come up, or one line would count as two.
            c = static_cast<wchar_t>(r < 80 ? 0x21 + random() % 94 : r < 90 ? 1 + random() % 9 : 0xA0 + random() % 0x5F);
        }
        if (line[0] == L'*')
            line[0] = L'#';   // a comment would be no bad line
        text += line + L"\r\n";
    }
    text += L"002  AX  V  C  00:00:05:00 00:00:06:00 01:00:10:00 01:00:11:00\r\n";
    const std::wstring path = dir.Path(L"noise.edl");
    WriteText(path, text);
    // Every dialect is given the same file, and each must find both edits in it.
    for (int32_t dialect : {CMXEDL_PREMIERE, CMXEDL_AVID, CMXEDL_KWT_PREMIERE, CMXEDL_KWT}) {
        SCOPED_TRACE(dialect);
        tPROJECT* p = persisttest::NewEmptyProject();
        // The difference taken below is unsigned, so it stays right even if the tick count wraps
        // during the import.
        const DWORD began = GetTickCount();
        const auto r = Import(p, path, dialect);
        EXPECT_EQ(NK_S_EDLLINES, r.result);
        // The details stop growing at this number however many lines are bad, which keeps the
        // report short for a list like this.
        EXPECT_EQ(edl::kNamedBadLines + 1, r.details) << "twenty lines named, then how many more";
        // The last edit starts 10 s after the first, at frame 300, from source second 5, frame
        // 150.
        const std::vector<std::string> expected = {"V1 0+30 AX.avi 0+30", "V1 300+30 AX.avi 150+30"};
        EXPECT_EQ(expected, Events(p, false));
        // Not a measure: only that it ends.
        EXPECT_LT(GetTickCount() - began, 120000u);
        Project_Destroy(p);
    }
}

} // namespace
