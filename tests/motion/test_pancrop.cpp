// Event pan/crop: the record, its keys, evaluation at a time and the timeline edits that keep the
// picture at a cut.
#include "../model/model_fixture.h"

#include <cmath>

#include "model/event.h"
#include "model/mask_shape.h"
#include "model/pancrop.h"
#include "nklist.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int64_t kSecond = 10000000;

class PanCropTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        track = AddTrack(TRACKTYPE_VIDEO);
        ASSERT_NE(nullptr, track);
    }

    tMEDIA* VideoMedia(int32_t w, int32_t h, double aspect, const wchar_t* path = L"C:\\m\\clip.avi")
    {
        tMEDIA* media = MakeMedia(project, path, MEDIASTREAM_VIDEO, 100 * kSecond);
        tMEDIASTREAM* s = Media_FindStream(media, MEDIASTREAM_VIDEO);
        BITMAPINFOHEADER& bh = s->video.pFormat->bmiHeader;
        bh.biSize = sizeof(BITMAPINFOHEADER);
        bh.biWidth = w;
        bh.biHeight = h;
        bh.biBitCount = 32;
        VideoFormatDesc_Init(&s->video.desc, 25.0, 0, aspect);
        return media;
    }

    tEVENT* VideoEvent(int32_t w = 720, int32_t h = 480, double aspect = 1.0, int64_t length = 10 * kSecond)
    {
        return AddEventWithTake(track, VideoMedia(w, h, aspect), 0, length);
    }

    static const tPANCROPKEY& Key(const tPANCROP* r, int32_t i)
    {
        return static_cast<const tPANCROPKEY*>(r->pPositionKeys->pItems)[i];
    }

    // Stores a key at time that shows the box centred at (x, y) with the size and angle.
    static void Put(tPANCROP* r, int64_t time, double x, double y, double w, double h, double angle = 0.0,
                    int32_t type = 0)
    {
        tPANCROPKEY k;
        PanCropKey_Init(&k, r->nSourceWidth, r->nSourceHeight, time);
        k.dCentreX = k.dRotCentreX = x;
        k.dCentreY = k.dRotCentreY = y;
        k.dWidth = w;
        k.dHeight = h;
        k.dAngle = angle;
        k.h.nInterpolation = type;
        const tPANCROPSETKEY q = {PANCROPLIST_POSITION, time, &k, nullptr};
        ASSERT_EQ(NK_S_OK, PanCrop_SetKey(&q, r));
    }

    static tPANCROPKEY At(const tPANCROP* r, int64_t time)
    {
        tPANCROPKEY k;
        PanCrop_EvaluateKeyAt(&k, r, time, nullptr, nullptr);
        return k;
    }

    tTRACK* track = nullptr;
};

TEST_F(PanCropTest, FreshRecordShowsTheWholeSource)
{
    tEVENT* e = VideoEvent(720, 480, 0.9);
    tPANCROP* r = Event_GetPanCrop(e, 1);
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(74u, r->nKind);
    EXPECT_EQ(720, r->nSourceWidth);
    EXPECT_EQ(480, r->nSourceHeight);
    EXPECT_DOUBLE_EQ(0.9, r->dPixelAspect);
    EXPECT_EQ(uint32_t(PCF_INITIALISED | PCF_STRETCH | PCF_FOLLOWMEDIA), r->dwFlags);
    ASSERT_EQ(1, PanCrop_GetKeyCount(r, PANCROPLIST_POSITION));
    ASSERT_EQ(1, PanCrop_GetKeyCount(r, PANCROPLIST_MASK));
    const tPANCROPKEY& k = Key(r, 0);
    EXPECT_EQ(0, k.h.nTime);
    EXPECT_EQ(720.0, k.dWidth);
    EXPECT_EQ(480.0, k.dHeight);
    EXPECT_EQ(360.0, k.dCentreX);
    EXPECT_EQ(240.0, k.dRotCentreY);
    EXPECT_EQ(0.0, k.dAngle);
    EXPECT_EQ(1.0, k.dSmoothness);
    EXPECT_EQ(0, PanCrop_IsModified(r));
    EXPECT_EQ(-1, r->nViewFitStamp);

    // A second initialisation changes nothing.
    Put(r, 5, 100, 100, 50, 50);
    EXPECT_EQ(NK_S_OK, PanCrop_InitForEvent(r, e));
    EXPECT_EQ(2, PanCrop_GetKeyCount(r, PANCROPLIST_POSITION));

    // An event without media takes the project's format; not a video event: refused.
    tEVENT* empty = AddEvent(track, 20 * kSecond, kSecond);
    tPANCROP loose = {};
    EXPECT_EQ(NK_S_OK, PanCrop_InitForEvent(&loose, empty));
    EXPECT_TRUE(loose.dwFlags & PCF_FOLLOWMEDIA);
    PanCrop_Clear(&loose);
    tEVENT* audio = AddEvent(AddTrack(TRACKTYPE_AUDIO), 0, kSecond);
    EXPECT_EQ(NK_E_INVALIDARG, PanCrop_InitForEvent(&loose, audio));
    EXPECT_EQ(nullptr, Event_GetPanCrop(audio, 1));
    // No event at all: the fallback size, not following any media.
    EXPECT_EQ(NK_S_OK, PanCrop_InitForEvent(&loose, nullptr));
    EXPECT_EQ(320, loose.nSourceWidth);
    EXPECT_FALSE(loose.dwFlags & PCF_FOLLOWMEDIA);
    PanCrop_Clear(&loose);
}

TEST_F(PanCropTest, WhatCountsAsModified)
{
    tPANCROP* r = Event_GetPanCrop(VideoEvent(), 1);
    struct Case {
        const char* what;
        void (*change)(tPANCROP*);
    } cases[] = {
        {"mask on", [](tPANCROP* p) { p->dwFlags |= PCF_MASKENABLED; }},
        {"not stretched", [](tPANCROP* p) { p->dwFlags &= ~PCF_STRETCH; }},
        {"zoom", [](tPANCROP* p) { p->dZoom = 1.5; }},
        {"grid", [](tPANCROP* p) { p->nGrid = 8; }},
        {"key moved", [](tPANCROP* p) { PanCrop_MoveKeyBy(p, 0, 1, 0); }},
    };
    for (const Case& c : cases) {
        tPANCROP copy = {};
        ASSERT_EQ(NK_S_OK, PanCrop_Copy(&copy, r, nullptr));
        EXPECT_EQ(0, PanCrop_IsModified(&copy)) << c.what;
        c.change(&copy);
        EXPECT_EQ(1, PanCrop_IsModified(&copy)) << c.what;
        PanCrop_Clear(&copy);
    }
}

TEST_F(PanCropTest, KeyListsStoreSortAndDelete)
{
    tPANCROP* r = Event_GetPanCrop(VideoEvent(), 1);
    Put(r, 100, 1, 1, 10, 10);
    Put(r, 50, 2, 2, 10, 10);
    ASSERT_EQ(3, PanCrop_GetKeyCount(r, PANCROPLIST_POSITION));
    EXPECT_EQ(50, Key(r, 1).h.nTime);
    // The same time replaces in place; the replaced key can be handed back.
    tPANCROPKEY k = Key(r, 2), old;
    k.dCentreX = 7;
    const tPANCROPSETKEY q = {PANCROPLIST_POSITION, 100, &k, &old};
    ASSERT_EQ(NK_S_OK, PanCrop_SetKey(&q, r));
    EXPECT_EQ(3, PanCrop_GetKeyCount(r, PANCROPLIST_POSITION));
    EXPECT_EQ(7.0, Key(r, 2).dCentreX);
    EXPECT_EQ(1.0, old.dCentreX);
    const tPANCROPSETKEY bad = {5, 0, &k, nullptr};
    EXPECT_EQ(NK_E_INVALIDARG, PanCrop_SetKey(&bad, r));

    int32_t before, after;
    int exact;
    EXPECT_EQ(2, PanCrop_FindKey(r->pPositionKeys, 75, &before, &after, &exact));
    EXPECT_EQ(1, before);
    EXPECT_EQ(2, after);
    EXPECT_EQ(0, exact);
    EXPECT_EQ(1, PanCrop_FindKey(r->pPositionKeys, 50, &before, &after, &exact));
    EXPECT_EQ(1, exact);
    EXPECT_EQ(-1, after);

    // Two keys dragged onto 10 and one to 5: sorted 5, 10, 11 with the selected one first.
    tPANCROPKEYHEADER h;
    const int64_t times[3] = {10, 10, 5};
    for (int32_t i = 0; i < 3; ++i) {
        PanCrop_GetKeyHeader(&h, r, PANCROPLIST_POSITION, i);
        h.nTime = times[i];
        h.dwFlags = i == 1 ? uint32_t(PCKF_SELECTED) : 0u;
        ASSERT_EQ(NK_S_OK, PanCrop_SetKeyHeader(&h, r, PANCROPLIST_POSITION, i));
    }
    PanCropKeys_SortKeys(r, PANCROPLIST_POSITION, 1);
    EXPECT_EQ(5, Key(r, 0).h.nTime);
    EXPECT_EQ(10, Key(r, 1).h.nTime);
    EXPECT_EQ(PCKF_SELECTED, Key(r, 1).h.dwFlags);
    EXPECT_EQ(11, Key(r, 2).h.nTime);
    EXPECT_EQ(NK_E_INVALIDARG, PanCrop_GetKeyHeader(&h, r, 0, 3));
    EXPECT_EQ(NK_E_NOKEYLIST, PanCrop_GetKeyHeader(&h, nullptr, 0, 0));

    // List 5 counts nothing but deletes from the current list.
    EXPECT_EQ(0, PanCrop_GetKeyCount(r, 5));
    PanCrop_DeleteKey(r, 5, 0);
    EXPECT_EQ(2, PanCrop_GetKeyCount(r, PANCROPLIST_POSITION));
    PanCrop_DeleteKey(r, 0, 9);
    EXPECT_EQ(2, PanCrop_GetKeyCount(r, PANCROPLIST_POSITION));
    // Moving a key onto another's time overwrites it.
    EXPECT_EQ(0, PanCrop_MoveKeyToTime(r, PANCROPLIST_POSITION, 1, 10));
    EXPECT_EQ(1, PanCrop_GetKeyCount(r, PANCROPLIST_POSITION));
    EXPECT_EQ(-1, PanCrop_MoveKeyToTime(r, PANCROPLIST_POSITION, 4, 10));

    wchar_t text[64];
    PanCropKeys_GetClipboardFormatName(r, PANCROPLIST_MASK, text, 64);
    EXPECT_STREQ(L"Zarn Tovin Event Pan/Crop Mask Keyframes", text);
    PanCropKeys_GetRowName(r, PANCROPLIST_POSITION, text, 4);
    EXPECT_STREQ(L"Pos", text);
    EXPECT_EQ(2, PanCropKeys_GetRowState(r, PANCROPLIST_MASK));
    EXPECT_EQ(static_cast<int32_t>(sizeof(tPANCROPMASKKEY)), PanCropKeys_GetKeySize(r, PANCROPLIST_MASK));
}

TEST_F(PanCropTest, KeyGeometry)
{
    tPANCROPKEY k;
    PanCropKey_Init(&k, 720, 480, 0);
    // A box whose width is a hair short of the source's becomes exactly the source's.
    tPANCROPBOX box = PanCropKey_ToBox(&k);
    box.corner[1].x = box.corner[2].x = 719.9995f;
    tPANCROPKEY back = k;
    PanCropKey_FromBox(&back, &box, 720, 480);
    EXPECT_EQ(720.0, back.dWidth);

    // Mirrored: the corners swap and the width is negative.
    box = PanCropKey_ToBox(&k);
    std::swap(box.corner[0], box.corner[1]);
    std::swap(box.corner[2], box.corner[3]);
    PanCropKey_FromBox(&back, &box, 720, 480);
    EXPECT_EQ(-720.0, back.dWidth);
    double corners[4][2];
    PanCropKey_GetCorners(&back, corners);
    EXPECT_GT(corners[0][0], corners[1][0]);

    // A quarter turn about the centre keeps the centre and swaps the extents.
    tPANCROPKEY turned = k;
    PanCropKey_Rotate(&turned, kPi / 2);
    box = PanCropKey_ToBox(&turned);
    tPANCROPBOX bounds;
    PanCropBox_GetBounds(&bounds, &box);
    EXPECT_NEAR(360 - 240, bounds.corner[0].x, 1e-3);
    EXPECT_NEAR(240 - 360, bounds.corner[0].y, 1e-3);
    PanCropKey_FromBox(&back, &box, 720, 480);
    EXPECT_NEAR(720.0, back.dWidth, 1e-3);
    EXPECT_NEAR(kPi / 2, back.dAngle, 1e-12);
}

TEST_F(PanCropTest, CopyToAnEventOfAnotherSize)
{
    tEVENT* sd = VideoEvent(720, 480);
    tEVENT* hd = AddEventWithTake(track, VideoMedia(1920, 1080, 1.0, L"C:\\m\\hd.avi"), 20 * kSecond, kSecond);
    // A record that does not follow a media: its lone default key takes the new size.
    tPANCROP loose = {};
    ASSERT_EQ(NK_S_OK, PanCrop_InitForEvent(&loose, nullptr));
    tPANCROP* target = Event_GetPanCrop(hd, 1);
    ASSERT_EQ(NK_S_OK, PanCrop_Copy(target, &loose, hd));
    EXPECT_EQ(1920, target->nSourceWidth);
    EXPECT_EQ(1920.0, Key(target, 0).dWidth);
    EXPECT_TRUE(target->dwFlags & PCF_FOLLOWMEDIA);
    // A moved key keeps its geometry.
    PanCrop_MoveKeyBy(&loose, 0, 10, 0);
    ASSERT_EQ(NK_S_OK, PanCrop_Copy(target, &loose, hd));
    EXPECT_EQ(320.0, Key(target, 0).dWidth);
    EXPECT_EQ(170.0, Key(target, 0).dCentreX);
    PanCrop_Clear(&loose);
    // One that follows its media keeps its keys and size; a detached copy keeps the aspect switch.
    tPANCROP* source = Event_GetPanCrop(sd, 1);
    ASSERT_EQ(NK_S_OK, PanCrop_Copy(target, source, hd));
    EXPECT_EQ(720, target->nSourceWidth);
    sd->props.pVideo->dwSwitches |= EVVIDEO_KEEPASPECT;
    tPANCROP detached = {};
    ASSERT_EQ(NK_S_OK, PanCrop_Copy(&detached, source, nullptr));
    EXPECT_TRUE(detached.dwFlags & PCF_KEEPASPECT);
    PanCrop_Clear(&detached);
}

TEST_F(PanCropTest, EvaluationBetweenAndOutsideKeys)
{
    tPANCROP* r = Event_GetPanCrop(VideoEvent(), 1);
    RECT rect;
    tPANCROPBOX box;
    const SIZE same = {720, 480}, twice = {1440, 960};
    // The lone default key everywhere: no change to the picture.
    EXPECT_EQ(0, PanCrop_EvaluateAt(&rect, &box, r, 3 * kSecond, 0, 1, &same, 0));
    EXPECT_EQ(0, rect.left);
    EXPECT_EQ(720, rect.right);
    EXPECT_EQ(480, rect.bottom);

    Put(r, 0, 200, 200, 100, 80);
    Put(r, 2 * kSecond, 400, 200, 300, 160);
    // Outside the keys: copies of the nearest, with the asked time.
    tPANCROPKEY k = At(r, -kSecond);
    EXPECT_EQ(100.0, k.dWidth);
    EXPECT_EQ(-kSecond, k.h.nTime);
    EXPECT_EQ(300.0, At(r, 9 * kSecond).dWidth);
    // Halfway: sizes and the centre path in between.
    k = At(r, kSecond);
    EXPECT_DOUBLE_EQ(200.0, k.dWidth);
    EXPECT_DOUBLE_EQ(120.0, k.dHeight);
    EXPECT_NEAR(300.0, k.dCentreX, 1e-6);
    EXPECT_NEAR(200.0, k.dCentreY, 1e-6);
    EXPECT_EQ(1, PanCrop_EvaluateAt(&rect, &box, r, kSecond, 0, 1, &same, 0));
    EXPECT_EQ((RECT{200, 140, 400, 260}).left, rect.left);
    EXPECT_EQ(140, rect.top);
    EXPECT_EQ(400, rect.right);
    EXPECT_EQ(260, rect.bottom);
    // Twice the output size doubles the rectangle; the compositor's scale gives fixed point.
    EXPECT_EQ(1, PanCrop_EvaluateAt(&rect, &box, r, kSecond, 0, 1, &twice, 0));
    EXPECT_EQ(400, rect.left);
    EXPECT_EQ(520, rect.bottom);
    EXPECT_EQ(1, PanCrop_EvaluateAt(&rect, &box, r, 11 * kSecond, 10 * kSecond, 16384, &same, 0));
    EXPECT_EQ(200 * 16384, rect.left);
    EXPECT_EQ(0, PanCrop_EvaluateAt(&rect, &box, nullptr, 0, 0, 1, &same, 0));

    // Hold: size still changes linearly; the type shapes only the centre's path.
    tPANCROP* h = Event_GetPanCrop(AddEventWithTake(track, VideoMedia(720, 480, 1.0, L"C:\\m\\b.avi"),
                                                    30 * kSecond, kSecond), 1);
    Put(h, 0, 200, 200, 100, 80, 0.0, 1);
    Put(h, 2 * kSecond, 400, 200, 300, 160);
    k = At(h, kSecond / 2);
    EXPECT_DOUBLE_EQ(150.0, k.dWidth);
    EXPECT_NEAR(200.0, k.dCentreX, 1e-6);
}

TEST_F(PanCropTest, RotationBlendsInSquarePixelsAboutTheRotationCentre)
{
    tPANCROP* r = Event_GetPanCrop(VideoEvent(), 1);
    // Same centre and rotation centre, angles 0 and a quarter turn: an eighth turn halfway.
    Put(r, 0, 300, 200, 100, 100, 0.0);
    Put(r, 2 * kSecond, 300, 200, 100, 100, kPi / 2);
    tPANCROPKEY k = At(r, kSecond);
    EXPECT_NEAR(kPi / 4, k.dAngle, 1e-12);
    EXPECT_NEAR(300.0, k.dCentreX, 1e-9);
    EXPECT_NEAR(200.0, k.dCentreY, 1e-9);

    // Centres 10 and 20 from a shared rotation centre: 15 from it, turned an eighth.
    tPANCROP* s = Event_GetPanCrop(AddEventWithTake(track, VideoMedia(720, 480, 1.0, L"C:\\m\\c.avi"),
                                                    30 * kSecond, kSecond), 1);
    for (int i = 0; i < 2; ++i) {
        tPANCROPKEY key;
        PanCropKey_Init(&key, 720, 480, i * 2 * kSecond);
        key.dRotCentreX = 300;
        key.dRotCentreY = 200;
        key.dCentreX = 300 + (i ? 20 : 10);
        key.dCentreY = 200;
        if (i)
            PanCropKey_Rotate(&key, kPi / 2);
        const tPANCROPSETKEY q = {PANCROPLIST_POSITION, key.h.nTime, &key, nullptr};
        ASSERT_EQ(NK_S_OK, PanCrop_SetKey(&q, s));
    }
    k = At(s, kSecond);
    EXPECT_NEAR(15.0, std::hypot(k.dCentreX - 300, k.dCentreY - 200), 1e-9);
    EXPECT_NEAR(kPi / 4, std::atan2(k.dCentreY - 200, k.dCentreX - 300), 1e-9);

    // On a non-square source the turned box keeps right angles in square pixels.
    tPANCROP* n = Event_GetPanCrop(AddEventWithTake(track, VideoMedia(720, 480, 0.9, L"C:\\m\\d.avi"),
                                                    40 * kSecond, kSecond), 1);
    Put(n, 0, 360, 240, 200, 100, kPi / 2);
    tPANCROPBOX box = PanCropKey_ToOutputBox(&Key(n, 0), n->dPixelAspect);
    const double ex = (box.corner[1].x - box.corner[0].x) * 0.9, ey = box.corner[1].y - box.corner[0].y;
    const double fx = (box.corner[3].x - box.corner[0].x) * 0.9, fy = box.corner[3].y - box.corner[0].y;
    EXPECT_NEAR(0.0, ex * fx + ey * fy, 1e-2);
}

TEST_F(PanCropTest, TrimSplitAndRetimeKeepThePictureAtTheCut)
{
    tEVENT* e = VideoEvent(720, 480, 1.0, 10 * kSecond);
    tPANCROP* r = Event_GetPanCrop(e, 1);
    Put(r, 0, 100, 100, 100, 100);
    Put(r, 5 * kSecond, 600, 100, 300, 300);
    const tPANCROPKEY at2 = At(r, 2 * kSecond), at3 = At(r, 3 * kSecond);

    // Two seconds off the start: keys at 0 (the old picture at 2 s) and 3 s.
    ASSERT_EQ(NK_S_OK, Event_TrimStart(project, e, 2 * kSecond));
    ASSERT_EQ(2, PanCrop_GetKeyCount(r, PANCROPLIST_POSITION));
    EXPECT_EQ(0, Key(r, 0).h.nTime);
    EXPECT_EQ(3 * kSecond, Key(r, 1).h.nTime);
    EXPECT_NEAR(at2.dCentreX, Key(r, 0).dCentreX, 1e-9);
    EXPECT_NEAR(at2.dWidth, At(r, 0).dWidth, 1e-9);
    EXPECT_NEAR(at3.dCentreX, At(r, kSecond).dCentreX, 1e-6);

    // Split one second in (3 s of the original): left keeps 0 and 1 s, right starts with the
    // picture at the cut and has the old last key 2 s in.
    tEVENT* right = nullptr;
    ASSERT_EQ(NK_S_OK, Event_Split(project, e, e->nStart + kSecond, 0, 0, &right, nullptr, 0, 0));
    ASSERT_NE(nullptr, right);
    tPANCROP* rr = Event_GetPanCrop(right, 0);
    ASSERT_NE(nullptr, rr);
    ASSERT_EQ(2, PanCrop_GetKeyCount(r, PANCROPLIST_POSITION));
    EXPECT_EQ(kSecond, Key(r, 1).h.nTime);
    EXPECT_NEAR(at3.dCentreX, Key(r, 1).dCentreX, 1e-6);
    ASSERT_EQ(2, PanCrop_GetKeyCount(rr, PANCROPLIST_POSITION));
    EXPECT_EQ(0, Key(rr, 0).h.nTime);
    EXPECT_EQ(2 * kSecond, Key(rr, 1).h.nTime);
    EXPECT_NEAR(at3.dCentreX, Key(rr, 0).dCentreX, 1e-6);
    EXPECT_EQ(600.0, Key(rr, 1).dCentreX);

    // Twice the rate: key times halve. Factors of 0 or below are refused.
    ASSERT_EQ(NK_S_OK, Event_SetPlaybackRate(right, 2.0, 0));
    EXPECT_EQ(kSecond, Key(rr, 1).h.nTime);
    EXPECT_EQ(NK_E_INVALIDARG, PanCrop_ScaleKeyframeTimes(rr, 0.0));
    EXPECT_EQ(NK_E_INVALIDARG, PanCrop_ScaleKeyframeTimes(rr, -1.0));
    EXPECT_EQ(kSecond, Key(rr, 1).h.nTime);
}

TEST_F(PanCropTest, MediaSizeChangeRescalesOnlyAFollowingRecord)
{
    tEVENT* e = VideoEvent(720, 480);
    tPANCROP* r = Event_GetPanCrop(e, 1);
    Put(r, kSecond, 100, 50, 200, 100);
    tTAKE source{};
    source.nLength = e->nLength;
    ASSERT_EQ(NK_S_OK, Event_AddTake(project, e, VideoMedia(1440, 960, 1.0, L"C:\\m\\big.avi"), &source, 0, 1, 1));
    EXPECT_EQ(1440, r->nSourceWidth);
    EXPECT_EQ(400.0, Key(r, 1).dWidth);
    EXPECT_EQ(100.0, Key(r, 1).dCentreY);

    tPANCROP loose = {};
    PanCrop_InitForEvent(&loose, nullptr);
    const SIZE size = {640, 480};
    PanCrop_RescaleToMediaSize(&loose, &size, 0.0);
    EXPECT_EQ(640, loose.nSourceWidth);
    EXPECT_EQ(320.0, Key(&loose, 0).dWidth);
    EXPECT_EQ(1.0, loose.dPixelAspect);
    PanCrop_Clear(&loose);
}

TEST_F(PanCropTest, DuplicateAndDeleteCarryTheRecord)
{
    tEVENT* e = VideoEvent();
    Put(Event_GetPanCrop(e, 1), kSecond, 10, 10, 20, 20);
    tEVENT* copy = nullptr;
    ASSERT_EQ(NK_S_OK, Event_Duplicate(e, &copy, track, 30 * kSecond));
    tPANCROP* r = Event_GetPanCrop(copy, 0);
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(copy, r->pOwner);
    EXPECT_EQ(2, PanCrop_GetKeyCount(r, PANCROPLIST_POSITION));
    EXPECT_EQ(1, PanCrop_HasPositionKeys(r));
    // Deleting the events frees their records: the fixture's leak check sees to it.
    Track_DeleteEvent(project, copy, 1);
}

// ---- masks at a time ----

class PanCropMaskTest : public PanCropTest {
protected:
    // A mask key at time holding one closed path (id 0) of points (id, x, y).
    struct P {
        int32_t id;
        double x, y;
    };
    void MaskKey(tPANCROP* r, int64_t time, std::initializer_list<P> points, double opacity = 1.0,
                 int32_t mode = MASKMODE_POSITIVE)
    {
        tPANCROPMASKKEY k;
        PanCropMaskKey_Init(&k, time);
        k.pShape = MaskShape_Create(nullptr);
        CMaskPath* path = MaskShape_AddPath(k.pShape, 0, 0);
        const int32_t pi = k.pShape->IndexOf(path);
        for (const P& p : points)
            MaskPath_AppendPoint(k.pShape->Path(pi), p.id, 0, {p.x, p.y}, {p.x, p.y}, {p.x, p.y}, MASKPOINT_CORNER, 0);
        MaskPath_Close(k.pShape->Path(pi));
        k.pShape->Path(pi)->opacity = opacity;
        k.pShape->Path(pi)->mode = mode;
        const tPANCROPSETKEY q = {PANCROPLIST_MASK, time, &k, nullptr};
        ASSERT_EQ(NK_S_OK, PanCrop_SetKey(&q, r));
    }

    struct Eval {
        tPANCROPMASKKEY key;
        Eval(const tPANCROP* r, int64_t time) { PanCrop_EvalMaskKey(r, time, nullptr, &key, nullptr, nullptr); }
        ~Eval() { PanCropMaskKey_Release(&key); }
        CMaskPath* Path() { return key.pShape ? MaskShape_FirstPath(key.pShape) : nullptr; }
        CMaskPoint* Point(int32_t id) { return MaskPath_FindPoint(Path(), id, 0); }
    };

    tPANCROP* Record()
    {
        const std::wstring path = L"C:\\m\\mask" + std::to_wstring(m_records) + L".avi";
        tEVENT* e = AddEventWithTake(track, VideoMedia(720, 480, 1.0, path.c_str()), m_records * 20 * kSecond,
                                     10 * kSecond);
        ++m_records;
        tPANCROP* r = Event_GetPanCrop(e, 1);
        // Drop the initial empty key: the tests set their own.
        PanCrop_DeleteKey(r, PANCROPLIST_MASK, 0);
        return r;
    }

    int32_t m_records = 0;
};

TEST_F(PanCropMaskTest, OutsideAndAtKeysTheKeyItself)
{
    tPANCROP* r = Record();
    MaskKey(r, kSecond, {{0, 0, 0}, {1, 10, 0}, {2, 10, 10}, {3, 0, 10}});
    MaskKey(r, 3 * kSecond, {{0, 100, 0}, {1, 110, 0}, {2, 110, 10}, {3, 100, 10}});
    for (int64_t t : {int64_t(0), kSecond}) {
        Eval e(r, t);
        EXPECT_EQ(0.0, e.Point(0)->anchor.x) << t;
        EXPECT_EQ(t, e.key.h.nTime);
    }
    Eval after(r, 9 * kSecond);
    EXPECT_EQ(100.0, after.Point(0)->anchor.x);
    // The path ids were registered above every point id.
    tPANCROPPATHID id;
    ASSERT_EQ(0, PanCrop_FindPathId(r->pPathIds, &id, 0));
    EXPECT_EQ(4u, id.nNextPointId);
}

TEST_F(PanCropMaskTest, HalfwayMidpointsAndShorterTurn)
{
    tPANCROP* r = Record();
    MaskKey(r, 0, {{0, 0, 0}, {1, 10, 0}, {2, 10, 10}, {3, 0, 10}}, 1.0, MASKMODE_POSITIVE);
    MaskKey(r, 2 * kSecond, {{0, 20, 0}, {1, 30, 0}, {2, 30, 20}, {3, 20, 20}}, 0.0, MASKMODE_NEGATIVE);
    // Smooth handles on point 1: pointing up (-y) at the first key, right (+x) at the second.
    CMaskPoint* a = MaskPath_FindPoint(MaskShape_FirstPath(static_cast<tPANCROPMASKKEY*>(r->pMaskKeys->pItems)[0].pShape), 1, 0);
    MaskPoint_Set(a, a->anchor, {10, 5}, {10, -5}, MASKPOINT_ALIGNED);
    CMaskPoint* b = MaskPath_FindPoint(MaskShape_FirstPath(static_cast<tPANCROPMASKKEY*>(r->pMaskKeys->pItems)[1].pShape), 1, 0);
    MaskPoint_Set(b, b->anchor, {25, 0}, {35, 0}, MASKPOINT_ALIGNED);
    Eval e(r, kSecond);
    ASSERT_NE(nullptr, e.Path());
    EXPECT_EQ(4, e.Path()->points.count);
    EXPECT_DOUBLE_EQ(10.0, e.Point(0)->anchor.x);
    EXPECT_DOUBLE_EQ(20.0, e.Point(1)->anchor.x);
    EXPECT_DOUBLE_EQ(15.0, e.Point(2)->anchor.y);
    // Opacity between, mode of the earlier key.
    EXPECT_DOUBLE_EQ(0.5, e.Path()->opacity);
    EXPECT_EQ(MASKMODE_POSITIVE, e.Path()->mode);
    // The out handle turns from up to right through up-right, length 5.
    const CMaskPoint* p = e.Point(1);
    const double dx = p->out.x - p->anchor.x, dy = p->out.y - p->anchor.y;
    EXPECT_NEAR(5.0, std::hypot(dx, dy), 1e-9);
    EXPECT_NEAR(-kPi / 4, std::atan2(dy, dx), 1e-9);
}

TEST_F(PanCropMaskTest, APointAddedOrRemovedSlidesAlongTheCurve)
{
    tPANCROP* r = Record();
    // Later key gains point 9 between 2 and 3.
    MaskKey(r, 0, {{0, 0, 0}, {1, 10, 0}, {2, 10, 10}, {3, 0, 10}});
    MaskKey(r, 2 * kSecond, {{0, 0, 0}, {1, 10, 0}, {2, 10, 10}, {9, 5, 20}, {3, 0, 10}});
    {
        Eval start(r, 1);
        ASSERT_EQ(5, start.Path()->points.count);
        CMaskPoint* made = start.Point(9);
        ASSERT_NE(nullptr, made);
        // Right after the earlier key the new point lies on the earlier edge from 2 to 3.
        EXPECT_NEAR(10.0, made->anchor.y, 1e-3);
        EXPECT_GT(made->anchor.x, 0.0);
        EXPECT_LT(made->anchor.x, 10.0);
        EXPECT_EQ(made, MaskPoint_Next(start.Point(2)));
        Eval mid(r, kSecond);
        EXPECT_NEAR(15.0, mid.Point(9)->anchor.y, 1e-3);
    }
    // Later key lost point 2: it slides onto the later edge from 1 to 3.
    tPANCROP* s = Record();
    MaskKey(s, 0, {{0, 0, 0}, {1, 10, 0}, {2, 20, 5}, {3, 10, 10}, {4, 0, 10}});
    MaskKey(s, 2 * kSecond, {{0, 0, 0}, {1, 10, 0}, {3, 10, 10}, {4, 0, 10}});
    Eval end(s, 2 * kSecond - 1);
    ASSERT_EQ(5, end.Path()->points.count);
    EXPECT_NEAR(10.0, end.Point(2)->anchor.x, 1e-3);
    EXPECT_NEAR(5.0, end.Point(2)->anchor.y, 1e-3);
}

TEST_F(PanCropMaskTest, PathsOnlyInTheLaterKeyAndTheCompositorsView)
{
    tPANCROP* r = Record();
    MaskKey(r, 0, {{0, 0, 0}, {1, 10, 0}, {2, 10, 10}});
    MaskKey(r, 2 * kSecond, {{0, 0, 0}, {1, 10, 0}, {2, 10, 10}});
    // A second path only in the later key.
    CMaskShape* later = static_cast<tPANCROPMASKKEY*>(r->pMaskKeys->pItems)[1].pShape;
    CMaskPath* extra = MaskShape_AddPath(later, 5, 0);
    MaskPath_AppendPoint(extra, 0, 0, {50, 50}, {50, 50}, {50, 50}, MASKPOINT_CORNER, 0);
    {
        Eval mid(r, kSecond);
        EXPECT_EQ(1, mid.key.pShape->paths.count);
    }
    // The compositor gets a shape only while the mask is on.
    EXPECT_EQ(nullptr, PanCrop_GetMaskAt(r, kSecond, 0));
    r->dwFlags |= PCF_MASKENABLED;
    CMaskShape* shape = PanCrop_GetMaskAt(r, 11 * kSecond, 10 * kSecond);
    ASSERT_NE(nullptr, shape);
    MaskShape_Delete(shape);
    // A key made between others continues the morph and keeps the ids.
    const int32_t at = PanCrop_InsertKeyAt(r, PANCROPLIST_MASK, kSecond);
    EXPECT_EQ(1, at);
    EXPECT_EQ(3, PanCrop_GetKeyCount(r, PANCROPLIST_MASK));
    EXPECT_EQ(nullptr, PanCrop_GetMaskAt(nullptr, 0, 0));
}

} // namespace
