// The host layer (Quillmark/hosted.h): its list, creation, format policies, channel
// pairing, set-up order, deferred control application, real-time safety and texts.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "hosted_effect.h"
#include "support/alloc_counter.h"
#include "support/filter_contract.h"
#include "support/stereo_block.h"

namespace {

using qvtest::HostedPtr;

const uint32 kRate = 48000;
const uint32 kBlock = 512;

std::vector<float> Noise(size_t n, unsigned seed) { return qvtest::NoiseBlock(uint32(n), seed); }

// The same block through both effects; whether they give the same bits.
bool SameBlock(CQVHostedEffect& a, CQVHostedEffect& b, const std::vector<float>& left, const std::vector<float>& right)
{
    std::vector<float> in[2] = {left, right};
    std::vector<float> outA[2] = {std::vector<float>(left.size()), std::vector<float>(left.size())};
    std::vector<float> outB[2] = {outA[0], outA[1]};
    float* ppIn[2] = {in[0].data(), in[1].data()};
    float* ppA[2] = {outA[0].data(), outA[1].data()};
    float* ppB[2] = {outB[0].data(), outB[1].data()};
    a.Process(ppIn, ppA, uint32(left.size()));
    b.Process(ppIn, ppB, uint32(left.size()));
    return outA[0] == outB[0] && outA[1] == outB[1];
}

const QVHostable& Entry(int i) { return QVHostables()[i]; }

int IndexOf(const char* pSlug)
{
    const QVHostable* p = QVFindHostableBySlug(pSlug);
    return p ? int(p - QVHostables()) : -1;
}

// ---------------------------------------------------------------------------------------
// The list and creation

TEST(HostedList, HoldsTheCatalogueThenTheLibraryWithSlugs)
{
    ASSERT_EQ(QVHostableCount(), QVCatalogueCount() + QVLibraryFilterCount());
    for (int i = 0; i < QVCatalogueCount(); ++i) EXPECT_EQ(Entry(i).pEffect, &QVCatalogue()[i]);
    std::set<std::string> slugs;
    for (int i = 0; i < QVHostableCount(); ++i) {
        const QVHostable& e = Entry(i);
        EXPECT_TRUE((e.pEffect != nullptr) != (e.pFilter != nullptr)) << e.pName;
        EXPECT_TRUE(slugs.insert(e.szSlug).second) << "slug twice: " << e.szSlug;
        for (const char* p = e.szSlug; *p; ++p) EXPECT_TRUE(std::islower(static_cast<unsigned char>(*p)) || *p == '-') << e.szSlug;
        EXPECT_EQ(QVFindHostableBySlug(e.szSlug), &e);
    }
    EXPECT_STREQ(QVHostables()[0].szSlug, "bass-boost");
    ASSERT_GE(IndexOf("dj-echo"), 0);
    EXPECT_STREQ(Entry(IndexOf("dj-echo")).pShortName, "DJ Echo");
    EXPECT_EQ(QVFindHostable(QVFourCC('q', 'v', 's', 't')), &Entry(IndexOf("stereoizer")));
    EXPECT_EQ(QVFindHostableBySlug("no-such-effect"), nullptr);
}

TEST(HostedList, CreationAppliesPresetZero)
{
    for (int i = 0; i < QVHostableCount(); ++i) {
        SCOPED_TRACE(Entry(i).pName);
        HostedPtr p(CQVHostedEffect::Create(i, kQVVSTPolicy));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GetCode(), Entry(i).lCode);
        ASSERT_GT(p->GetPresetCount(), 0);
        EXPECT_EQ(p->GetCurrentPreset(), 0);
        char szName[32] = {}, szSet[32] = {};
        EXPECT_TRUE(p->GetPresetName(0, szName));
        p->GetSetName(szSet);
        EXPECT_STREQ(szSet, szName);
        for (int32 c = 0; c < p->GetControlCount(); ++c)
            EXPECT_EQ(p->GetValue(c), p->Effect().GetPresetParameterIndexed(0, c)) << "control " << c;
    }
    EXPECT_EQ(CQVHostedEffect::Create(-1, kQVVSTPolicy), nullptr);
    EXPECT_EQ(CQVHostedEffect::Create(QVHostableCount(), kQVVSTPolicy), nullptr);
    EXPECT_EQ(CQVHostedEffect::CreateByCode(QVFourCC('x', 'x', 'x', 'x'), kQVVSTPolicy), nullptr);
}

// Memory short while building: no effect rather than an incomplete one. (Only the first
// allocations are refused here: a filter's Clone with memory short half-way asserts.)
TEST(HostedList, ShortMemoryGivesNoEffect)
{
    for (int i : {IndexOf("sharpener"), IndexOf("reverb")}) {
        bool bRefusedOnce = false;
        for (std::size_t lAllowed = 0; lAllowed < 3; ++lAllowed) {
            CQVHostedEffect* p;
            bool bRefused;
            {
                qvtest::FailingAllocationScope scarce(lAllowed);
                p = CQVHostedEffect::Create(i, kQVVSTPolicy);
                bRefused = scarce.Refused();
            }
            if (bRefused) {
                EXPECT_EQ(p, nullptr) << Entry(i).pName << ", " << lAllowed << " allocations";
            }
            bRefusedOnce = bRefusedOnce || bRefused;
            delete p;
        }
        EXPECT_TRUE(bRefusedOnce);
    }
}

// ---------------------------------------------------------------------------------------
// Policies and pairing

TEST(HostedPolicy, SaysWhichEffectsHearAMonoStreamTwice)
{
    // The echoes feed each other's channel: alone on one channel their repeats are lost.
    const std::set<std::string> kTwoChannels = {"monofier", "stereoizer", "mono-mixer", "cross-delay", "echo", "dj-echo"};
    for (int i = 0; i < QVHostableCount(); ++i) {
        const std::string slug = Entry(i).szSlug;
        SCOPED_TRACE(slug);
        EXPECT_EQ(Entry(i).bTwoChannels, kTwoChannels.count(slug) == 1);
        struct Case {
            const QVFormatPolicy* pPolicy;
            bool bPairs;
        } cases[] = {{&kQVVSTPolicy, false}, {&kQVUnitPolicy, slug == "stereoizer"}, {&kQVStreamPolicy, kTwoChannels.count(slug) == 1}};
        for (const Case& c : cases) {
            HostedPtr p(CQVHostedEffect::Create(i, *c.pPolicy));
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->PairsChannels(), c.bPairs);
            EXPECT_EQ(p->Effect().IsOnlyStereo(), c.bPairs);
        }
    }
}

// A mono stream into a paired effect: the effect hears the stream on both inputs; the
// second output goes where the caller wants it, or nowhere. An effect the policy does
// not pair sees one channel (the Monofier under the Audio Unit policy writes silence).
TEST(HostedPolicy, PairsAMonoStream)
{
    const std::vector<float> mono = Noise(1500, 3);
    for (const char* pSlug : {"monofier", "stereoizer", "mono-mixer", "cross-delay"}) {
        SCOPED_TRACE(pSlug);
        // What the effect makes of the stream as a stereo pair of equal channels.
        HostedPtr stereo = qvtest::NewHostedEffect(IndexOf(pSlug), kRate, kBlock);
        std::vector<float> in0 = mono, in1 = mono, want0(mono.size()), want1(mono.size());
        float* ppIn[2] = {in0.data(), in1.data()};
        float* ppWant[2] = {want0.data(), want1.data()};
        stereo->Process(ppIn, ppWant, uint32(mono.size()));

        for (bool bInPlace : {false, true}) {
            for (bool bSecondOut : {false, true}) {
                HostedPtr p = qvtest::NewHostedEffect(IndexOf(pSlug), kRate, kBlock, kQVStreamPolicy, 1);
                std::vector<float> in = mono, out(mono.size(), 9.0f), out1(mono.size(), 9.0f);
                float* ppMonoIn[2] = {in.data(), nullptr};
                float* ppMonoOut[2] = {bInPlace ? in.data() : out.data(), bSecondOut ? out1.data() : nullptr};
                p->Process(ppMonoIn, ppMonoOut, uint32(mono.size()));
                EXPECT_EQ(bInPlace ? in : out, want0) << "in place " << bInPlace;
                if (bSecondOut) {
                    EXPECT_EQ(out1, want1);
                }
            }
        }
    }
    HostedPtr unit = qvtest::NewHostedEffect(IndexOf("monofier"), kRate, kBlock, kQVUnitPolicy, 1);
    std::vector<float> in = mono, out(mono.size(), 9.0f);
    float* ppIn[2] = {in.data(), nullptr};
    float* ppOut[2] = {out.data(), nullptr};
    unit->Process(ppIn, ppOut, uint32(mono.size()));
    EXPECT_EQ(out, std::vector<float>(mono.size(), 0.0f));
}

// ---------------------------------------------------------------------------------------
// Set-up order

// Prepared at a rate, an effect is the effect built at that rate from the start: the
// controls are applied again when the rate changes.
TEST(HostedSetUp, PrepareAppliesTheControlsAtTheRate)
{
    const qvtest::StereoBlock input{{Noise(3000, 5), Noise(3000, 6)}};
    for (int i = 0; i < QVHostableCount(); ++i) {
        SCOPED_TRACE(Entry(i).pName);
        for (uint32 dwRate : {22050u, 44100u, 96000u}) {
            HostedPtr p = qvtest::NewHostedEffect(i, dwRate, kBlock);
            HostedPtr fresh(CQVHostedEffect::Create(i, kQVVSTPolicy));
            CFilterWrap& reference = fresh->Effect();
            reference.SetSampleRate(dwRate);
            reference.SetBlockSize(kBlock);
            reference.SetPreset(0);
            reference.Reset();
            EXPECT_EQ(p->GetSampleRate(), dwRate);
            EXPECT_EQ(qvtest::EffectState(p->Effect()), qvtest::EffectState(reference));
            qvtest::StereoBlock in = input, out{{std::vector<float>(3000), std::vector<float>(3000)}};
            float* ppIn[2] = {in.ch[0].data(), in.ch[1].data()};
            float* ppOut[2] = {out.ch[0].data(), out.ch[1].data()};
            p->Process(ppIn, ppOut, 3000);
            EXPECT_EQ(out.ch[0], qvtest::ProcessAsHosted(reference, input).ch[0]) << dwRate;
            for (int32 c = 0; c < p->GetControlCount(); ++c) {
                char szText[32] = {}, szWant[32] = {};
                p->GetValueText(c, szText);
                reference.GetParameterDisplay(c, szWant);
                EXPECT_STREQ(szText, szWant) << "control " << c << " at " << dwRate;
            }
        }
    }
}

// Blocks longer than prepared run in slices of the prepared size: the effect keeps its
// block size and its state (no rebuilding on the audio thread).
TEST(HostedSetUp, LongBlocksRunInSlices)
{
    for (const char* pSlug : {"sharpener", "noise-reduction", "reverb", "bass-boost"}) {
        SCOPED_TRACE(pSlug);
        HostedPtr p = qvtest::NewHostedEffect(IndexOf(pSlug), kRate, 256);
        HostedPtr q = qvtest::NewHostedEffect(IndexOf(pSlug), kRate, 256);
        const qvtest::StereoBlock input{{Noise(5000, 8), Noise(5000, 9)}};
        qvtest::StereoBlock in = input, whole{{std::vector<float>(5000), std::vector<float>(5000)}};
        float* ppIn[2] = {in.ch[0].data(), in.ch[1].data()};
        float* ppOut[2] = {whole.ch[0].data(), whole.ch[1].data()};
        p->Process(ppIn, ppOut, 5000);
        EXPECT_EQ(p->Effect().GetBlockSize(), 256u);
        std::vector<float> sliced[2] = {std::vector<float>(5000), std::vector<float>(5000)};
        for (uint32 d = 0; d < 5000; d += 256) {
            const uint32 n = std::min(256u, 5000 - d);
            float* ppI[2] = {in.ch[0].data() + d, in.ch[1].data() + d};
            float* ppO[2] = {sliced[0].data() + d, sliced[1].data() + d};
            q->Process(ppI, ppO, n);
        }
        EXPECT_EQ(whole.ch[0], sliced[0]);
        EXPECT_EQ(whole.ch[1], sliced[1]);
    }
}

// A block size announced again unchanged changes nothing: the Sharpener's noise
// reduction keeps its tables and its history.
TEST(HostedSetUp, AnUnchangedBlockSizeChangesNothing)
{
    HostedPtr told = qvtest::NewHostedEffect(IndexOf("sharpener"), kRate, kBlock);
    HostedPtr untold = qvtest::NewHostedEffect(IndexOf("sharpener"), kRate, kBlock);
    for (int block = 0; block < 8; ++block) {
        told->Effect().SetBlockSize(kBlock);
        ASSERT_TRUE(SameBlock(*told, *untold, Noise(kBlock, unsigned(block)), Noise(kBlock, unsigned(block + 50))))
            << "block " << block;
    }
}

// A block size no host can mean (the largest 32-bit count) is survived: buffers stop at
// a bound, the output is what a sensible size gives, also for an effect paired on a mono
// stream, whose second output then needs a buffer of the layer's own.
TEST(HostedSetUp, AnAbsurdBlockSizeIsSurvived)
{
    for (const char* pSlug : {"monofier", "bass-boost"}) {
        SCOPED_TRACE(pSlug);
        HostedPtr absurd = qvtest::NewHostedEffect(IndexOf(pSlug), kRate, 0xFFFFFFFFu, kQVStreamPolicy, 1);
        HostedPtr sensible = qvtest::NewHostedEffect(IndexOf(pSlug), kRate, 4096, kQVStreamPolicy, 1);
        std::vector<float> in = Noise(70000, 4), a(70000), b(70000);
        float* ppIn[2] = {in.data(), nullptr};
        float* ppA[2] = {a.data(), nullptr};
        float* ppB[2] = {b.data(), nullptr};
        absurd->Process(ppIn, ppA, 70000);
        sensible->Process(ppIn, ppB, 70000);
        EXPECT_EQ(a, b);
    }
}

// ---------------------------------------------------------------------------------------
// Deferred application

// One change: a control (lControl >= 0) or a preset.
struct Change {
    int32 lControl;
    float fValue;
};

// The compander raises its upper threshold to its lower one when it recomputes and keeps
// what it wrote; applied one map at a time (SetParameter) that write depends on earlier
// values, so on the library compander alone the two thresholds are kept in their order.
bool KeepsThresholdOrder(int lIndex) { return std::string(Entry(lIndex).szSlug) == "compander"; }

// The chorus draws new random depths and rates and steps its oscillator each time it
// recomputes (CLFO::Init), so how often it recomputes is heard: once per block here, once
// per map sent in the composite's full application. It stays out of the comparison until
// its recomputation is a function of its parameters alone.
bool RecomputesWithSideEffects(int lIndex) { return std::string(Entry(lIndex).szSlug) == "chorus"; }

// Random changes, several per block (presets among them), through the layer from any
// thread's point of view, against the same changes applied between blocks: the same
// audio, bit for bit, and the same final state, for every effect and library filter.
TEST(HostedDeferred, EqualsTheSameChangesAppliedBetweenBlocks)
{
    const int kBlocks = 120;
    for (int i = 0; i < QVHostableCount(); ++i) {
        if (RecomputesWithSideEffects(i)) continue;
        SCOPED_TRACE(Entry(i).pName);
        HostedPtr live = qvtest::NewHostedEffect(i, kRate, kBlock);
        HostedPtr replay = qvtest::NewHostedEffect(i, kRate, kBlock);
        qvtest::CBetweenBlocks between(replay->Effect());
        const int32 lControls = live->GetControlCount(), lPresets = live->GetPresetCount();
        std::mt19937 rng(77u + unsigned(i));
        std::uniform_real_distribution<float> value(0.0f, 1.0f);
        for (int block = 0; block < kBlocks; ++block) {
            for (int n = int(rng() % 5); n > 0; --n) {
                Change change{int32(rng() % uint32(lControls + 1)) - 1, 0.0f};
                change.fValue = change.lControl < 0 ? float(rng() % uint32(lPresets)) : value(rng);
                if (KeepsThresholdOrder(i) && (change.lControl == 2 || change.lControl == 4)) {
                    const float fOther = live->GetValue(change.lControl == 2 ? 4 : 2);
                    change.fValue = change.lControl == 2 ? std::max(change.fValue, fOther) : std::min(change.fValue, fOther);
                }
                if (change.lControl < 0) {
                    EXPECT_EQ(live->SetPreset(int32(change.fValue)), uint64_t(block));
                    EXPECT_EQ(live->GetCurrentPreset(), int32(change.fValue));
                    between.SetPreset(int32(change.fValue));
                } else {
                    EXPECT_EQ(live->SetValue(change.lControl, change.fValue), uint64_t(block));
                    EXPECT_EQ(live->GetValue(change.lControl), change.fValue) << "read back at once";
                    between.SetValue(change.lControl, change.fValue);
                }
            }
            between.Apply();
            ASSERT_TRUE(SameBlock(*live, *replay, Noise(kBlock, unsigned(block * 2)), Noise(kBlock, unsigned(block * 2 + 1))))
                << "block " << block;
        }
        EXPECT_EQ(qvtest::EffectState(live->Effect()), qvtest::EffectState(replay->Effect()));
        EXPECT_EQ(live->GetLatency(), replay->Effect().GetLatency());
    }
}

// One change per block is also one host call between blocks: SetParameter and SetPreset
// of the composite itself.
TEST(HostedDeferred, OneChangePerBlockEqualsTheComposite)
{
    for (int i = 0; i < QVHostableCount(); ++i) {
        if (RecomputesWithSideEffects(i)) continue;
        SCOPED_TRACE(Entry(i).pName);
        HostedPtr live = qvtest::NewHostedEffect(i, kRate, kBlock);
        HostedPtr replay = qvtest::NewHostedEffect(i, kRate, kBlock);
        std::mt19937 rng(5u + unsigned(i));
        const std::vector<float> x = Noise(kBlock, 4);
        for (int block = 0; block < 60; ++block) {
            const int32 lControl = int32(rng() % uint32(live->GetControlCount() + 1)) - 1;
            const float v = float(rng() % 1000) / 999.0f;
            if (KeepsThresholdOrder(i) && (lControl == 2 || lControl == 4)) continue;
            if (lControl < 0) {
                live->SetPreset(block % live->GetPresetCount());
                replay->Effect().SetPreset(block % live->GetPresetCount());
            } else {
                live->SetValue(lControl, v);
                replay->Effect().SetParameter(lControl, v);
            }
            ASSERT_TRUE(SameBlock(*live, *replay, x, x)) << "block " << block;
        }
        EXPECT_EQ(qvtest::EffectState(live->Effect()), qvtest::EffectState(replay->Effect()));
    }
}

// A preset lands whole: every value reads back at once, and the next block applies all.
TEST(HostedDeferred, APresetLandsWhole)
{
    for (int i = 0; i < QVCatalogueCount(); ++i) {
        SCOPED_TRACE(Entry(i).pName);
        HostedPtr p = qvtest::NewHostedEffect(i, kRate, kBlock);
        const int32 lLast = p->GetPresetCount() - 1;
        const std::vector<float> before = qvtest::EffectState(p->Effect());
        EXPECT_EQ(p->SetPreset(lLast), 0u);
        char szName[32] = {}, szSet[32] = {};
        p->GetPresetName(lLast, szName);
        p->GetSetName(szSet);
        EXPECT_STREQ(szSet, szName);
        for (int32 c = 0; c < p->GetControlCount(); ++c)
            EXPECT_EQ(p->GetValue(c), p->Effect().GetPresetParameterIndexed(lLast, c));
        EXPECT_EQ(qvtest::EffectState(p->Effect()), before) << "applied before its block";
        std::vector<float> x(64, 0.1f), y(64), z(64);
        float* ppIn[2] = {x.data(), x.data()};
        float* ppOut[2] = {y.data(), z.data()};
        p->Process(ppIn, ppOut, 64);
        HostedPtr q = qvtest::NewHostedEffect(i, kRate, kBlock);
        q->Effect().SetPreset(lLast);
        EXPECT_EQ(qvtest::EffectState(p->Effect()), qvtest::EffectState(q->Effect()));
        EXPECT_EQ(p->GetNextBlock(), 1u);
        // Outside the presets: nothing changes but nothing fails.
        p->SetPreset(lLast + 1);
        p->SetPreset(-1);
        EXPECT_EQ(p->GetCurrentPreset(), lLast);
        // Renaming the current set leaves the stored preset's name.
        p->SetSetName("Mine");
        p->GetSetName(szSet);
        EXPECT_STREQ(szSet, "Mine");
        p->GetPresetName(lLast, szSet);
        EXPECT_STREQ(szSet, szName);
    }
}

// ---------------------------------------------------------------------------------------
// Real-time safety

// After preparation, processing allocates nothing: stereo and mono streams, long blocks,
// in place or not.
TEST(HostedRealTime, SteadyProcessingAllocatesNothing)
{
    for (int i = 0; i < QVHostableCount(); ++i) {
        for (uint32 dwChannels : {1u, 2u}) {
            SCOPED_TRACE(std::string(Entry(i).pName) + (dwChannels == 1 ? ", mono" : ", stereo"));
            HostedPtr p = qvtest::NewHostedEffect(i, kRate, kBlock, kQVStreamPolicy, dwChannels);
            std::vector<float> in[2] = {Noise(2000, 1), Noise(2000, 2)}, out[2] = {std::vector<float>(2000), std::vector<float>(2000)};
            float* ppIn[2] = {in[0].data(), dwChannels == 2 ? in[1].data() : nullptr};
            float* ppOut[2] = {out[0].data(), out[1].data()};
            p->Process(ppIn, ppOut, kBlock); // the first block may start delay lines
            qvtest::AllocationScope scope;
            for (int block = 0; block < 12; ++block) {
                const uint32 dwFrames = block % 3 == 0 ? 2000 : kBlock; // longer than prepared, too
                p->Process(ppIn, block % 2 ? ppOut : ppIn, dwFrames);
                char szText[32];
                p->GetValueText(0, szText);
                p->GetValue(0);
            }
            EXPECT_EQ(scope.Count(), 0u);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Texts

// The text of any value, at the prepared rate, is what the effect shows once it holds
// the value; asking for it changes nothing the effect does.
TEST(HostedTexts, ShowWhatTheEffectShowsWithoutTouchingIt)
{
    for (int i = 0; i < QVHostableCount(); ++i) {
        SCOPED_TRACE(Entry(i).pName);
        HostedPtr p = qvtest::NewHostedEffect(i, 44100, kBlock);
        HostedPtr q = qvtest::NewHostedEffect(i, 44100, kBlock);
        const std::vector<float> before = qvtest::EffectState(p->Effect());
        for (int32 c = 0; c < p->GetControlCount(); ++c) {
            char szName[32] = {}, szWant[32] = {};
            p->GetControlName(c, szName);
            q->Effect().GetParameterName(c, szWant);
            EXPECT_STREQ(szName, szWant);
            p->GetControlLabel(c, szName);
            q->Effect().GetParameterLabel(c, szWant);
            EXPECT_STREQ(szName, szWant);
            for (float v : {0.0f, 0.25f, 0.5f, 0.8f, 1.0f}) {
                char szText[32] = {};
                p->GetValueText(c, v, szText);
                q->Effect().SetParameter(c, v);
                q->Effect().GetParameterDisplay(c, szWant);
                EXPECT_STREQ(szText, szWant) << "control " << c << " at " << v;
            }
        }
        // The text of a filter's own display is still formed by showing the filter the
        // value for a moment; the compander keeps a threshold it raised meanwhile. That
        // goes when the filters format values they do not hold.
        if (std::string(Entry(i).szSlug) != "compander") {
            EXPECT_EQ(qvtest::EffectState(p->Effect()), before);
        }
        char szText[32] = "x";
        p->GetValueText(p->GetControlCount(), szText);
        EXPECT_STREQ(szText, "");
        p->GetControlName(-1, szText);
        EXPECT_STREQ(szText, "");
    }
}

// From a number in the control's units back to the value, for every control whose text
// is a number: the value found shows the number asked for.
TEST(HostedTexts, NumbersFindTheirValues)
{
    for (int i = 0; i < QVHostableCount(); ++i) {
        SCOPED_TRACE(Entry(i).pName);
        HostedPtr p = qvtest::NewHostedEffect(i, 44100, kBlock);
        const CFilterWrap& effect = p->Effect();
        for (int32 c = 0; c < p->GetControlCount(); ++c) {
            for (float v : {0.1f, 0.5f, 0.9f}) {
                const double dNumber = effect.GetControlNumber(c, v, 44100.0f);
                const QVControlValue found = p->FindValue(c, dNumber);
                if (!found.bReachable) continue; // a word, or a number that does not move steadily
                EXPECT_EQ(effect.GetControlNumber(c, found.fValue, 44100.0f), dNumber) << "control " << c << " at " << v;
            }
        }
    }
}

// The number a value shows is the effect's number at the layer's current rate: it follows
// a new rate, and is NaN where the text is a word.
TEST(HostedTexts, ValueNumbersFollowTheRate)
{
    for (int i = 0; i < QVHostableCount(); ++i) {
        SCOPED_TRACE(Entry(i).pName);
        for (uint32 dwRate : {22050u, 96000u}) {
            HostedPtr p = qvtest::NewHostedEffect(i, dwRate, kBlock);
            for (int32 c = 0; c < p->GetControlCount(); ++c)
                for (float v : {0.0f, 0.3f, 1.0f}) {
                    const double dExpected = p->Effect().GetControlNumber(c, v, float(dwRate));
                    const double dNumber = p->GetValueNumber(c, v);
                    if (std::isnan(dExpected))
                        EXPECT_TRUE(std::isnan(dNumber)) << "control " << c;
                    else
                        EXPECT_EQ(dNumber, dExpected) << "control " << c << " at " << v << ", " << dwRate << " Hz";
                }
        }
    }
}

} // namespace
