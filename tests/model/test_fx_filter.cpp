// Which effect-parameter envelopes of a set show: stepping forward runs none, each envelope in
// chain order, all, none again, backward the other way; a choice shows exactly the envelopes it
// names; a set without effect envelopes does not step.
#include "model_fixture.h"

#include <vector>

#include "include/track.h"
#include "model/envelope_set.h"
#include "model/fx_envelope_filter.h"
#include "model/project_lock.h"

namespace {

class FxEnvelopeFilter : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        track = AddTrack(TRACKTYPE_AUDIO);
    }

    // Kind 301 + offset automating a parameter of the effect at a chain position.
    void Add(int32_t offset, int32_t effect)
    {
        CProjectLock hold(project, 1);
        const tNKENVELOPE_PT point = {0, 0.5f, 1, {}, 0, 0};
        ASSERT_EQ(NK_S_OK, EnvelopeSet_CreateEnvelope(&track->envelopes, 0, ENVSET_SPAN_TRACK, 0.0f, 1.0f, 0.5f,
                                                      ENVKIND_PLUGIN_FIRST + offset, 1, &point));
        EnvelopeSet_Find(&track->envelopes, ENVKIND_PLUGIN_FIRST + offset)->nEffectId = effect;
    }

    // The kinds shown, in kind order.
    std::vector<int32_t> Shown()
    {
        std::vector<int32_t> out;
        for (int32_t k = ENVKIND_PLUGIN_FIRST; k <= ENVKIND_PLUGIN_LAST; ++k)
            if (const tENVELOPE* e = EnvelopeSet_Find(&track->envelopes, k); e && !(e->dwFlags & ENVF_NOTSHOWN))
                out.push_back(k);
        return out;
    }

    tTRACK* track = nullptr;
};

const int32_t K = ENVKIND_PLUGIN_FIRST;

TEST_F(FxEnvelopeFilter, StepsRunThroughNoneEachEnvelopeInChainOrderAndAll)
{
    // Made out of order: the second effect's envelope first, the first effect's kinds after it.
    Add(2, 1);
    Add(0, 0);
    Add(1, 0);
    EXPECT_EQ(FXFILTER_ALL, EnvelopeSet_GetFxFilter(&track->envelopes)) << "a new set shows them all";
    CProjectLock hold(project, 1);
    EnvelopeSet_SetFxFilter(&track->envelopes, FXFILTER_NONE);
    const struct {
        bool forward;
        int32_t filter;
        std::vector<int32_t> shown;
    } steps[] = {
        {true, K, {K}},
        {true, K + 1, {K + 1}},
        {true, K + 2, {K + 2}},
        {true, FXFILTER_ALL, {K, K + 1, K + 2}},
        {true, FXFILTER_NONE, {}},
        {false, FXFILTER_ALL, {K, K + 1, K + 2}},
        {false, K + 2, {K + 2}},
        {false, K + 1, {K + 1}},
        {false, K, {K}},
        {false, FXFILTER_NONE, {}},
    };
    int n = 0;
    for (const auto& s : steps) {
        EXPECT_EQ(1, EnvelopeSet_StepFxFilter(&track->envelopes, s.forward)) << "step " << n;
        EXPECT_EQ(s.filter, EnvelopeSet_GetFxFilter(&track->envelopes)) << "step " << n;
        EXPECT_EQ(s.shown, Shown()) << "step " << n;
        ++n;
    }
}

TEST_F(FxEnvelopeFilter, ChoicesShowWhatTheyNameAndAGoneKindRestartsTheCycle)
{
    Add(0, 0);
    Add(1, 0);
    CProjectLock hold(project, 1);
    const struct {
        int32_t set, filter;
        std::vector<int32_t> shown;
    } cases[] = {
        {K + 1, K + 1, {K + 1}},
        {FXFILTER_NONE, FXFILTER_NONE, {}},
        {FXFILTER_ALL, FXFILTER_ALL, {K, K + 1}},
        {K + 7, K + 7, {}},            // a kind the set lacks shows nothing
        {12, FXFILTER_ALL, {K, K + 1}},  // not a filter value: all
    };
    for (const auto& c : cases) {
        EnvelopeSet_SetFxFilter(&track->envelopes, c.set);
        EXPECT_EQ(c.filter, EnvelopeSet_GetFxFilter(&track->envelopes)) << c.set;
        EXPECT_EQ(c.shown, Shown()) << c.set;
    }
    EnvelopeSet_SetFxFilter(&track->envelopes, K + 7);
    EnvelopeSet_StepFxFilter(&track->envelopes, true);
    EXPECT_EQ(K, EnvelopeSet_GetFxFilter(&track->envelopes)) << "forward from a gone kind: the first";
    EnvelopeSet_SetFxFilter(&track->envelopes, K + 7);
    EnvelopeSet_StepFxFilter(&track->envelopes, false);
    EXPECT_EQ(K + 1, EnvelopeSet_GetFxFilter(&track->envelopes)) << "backward from a gone kind: the last";
}

TEST_F(FxEnvelopeFilter, ASetWithoutEffectEnvelopesDoesNotStep)
{
    CProjectLock hold(project, 1);
    EXPECT_EQ(0, EnvelopeSet_StepFxFilter(&track->envelopes, true));
    EXPECT_EQ(FXFILTER_ALL, EnvelopeSet_GetFxFilter(&track->envelopes));
    EXPECT_TRUE(EnvelopeSet_FxEnvelopesInChainOrder(&track->envelopes).empty());
}

} // namespace
