/*
 * Pins down the behaviour every filter inherits from CFilter: defaults and names, parameter and
 * sample-rate storage, QueryInterface, reference counting with a global allocation counter, Copy
 * and Clone, the CFilterPreset record, and the preset table a filter keeps beside its current
 * parameter values. CScaleFilter from the test support is a concrete filter with two parameters;
 * its gain follows parameter 0 and it counts activations. The PresetTable fixture builds three
 * named presets before each of its tests. The last test checks that a negative preset index stops
 * the process with an assertion message.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "filter.h"
#include "support/test_filters.h"

using qvtest::CScaleFilter;

namespace {

// A bare CFilter cannot be constructed through new CFilter in client code paths that
// expect a concrete class, but the base behaviour is what these tests pin down.
class CBareFilter : public CFilter {
public:
    // Counts calls to the override, so a test can see when the base class re-applies parameters.
    int m_lActivations = 0;
    void ActivatePreset() override { ++m_lActivations; }
};

TEST(FilterBase, FreshFilterHasNoParameters)
{
    // A filter without parameters has index 0 already out of range: reads give 0 and the write is
    // dropped.
    CBareFilter filter;
    EXPECT_EQ(filter.GetParameterCount(), 0);
    EXPECT_EQ(filter.GetParameter(0), 0.0f);
    filter.SetParameter(0, 0.5f);
    EXPECT_EQ(filter.GetParameter(0), 0.0f);
    EXPECT_EQ(filter.m_lActivations, 1) << "an out-of-range write still re-applies the parameters";
}

TEST(FilterBase, NamesAndDefaults)
{
    CFilter filter;
    // Prefilled so that a getter which writes nothing shows as "untouched"; GetParameterDisplay
    // below relies on this.
    char szText[64] = "untouched";
    filter.GetEffectName(szText);
    EXPECT_STREQ(szText, "Stinkin' no name filter");
    EXPECT_STREQ(filter.GetName(), "CFilter");
    EXPECT_EQ(filter.GetUniqueID(), 0);
    std::strcpy(szText, "untouched");
    filter.GetParameterDisplay(0, szText);
    EXPECT_STREQ(szText, "untouched");
    EXPECT_EQ(filter.Clone(), nullptr);
    EXPECT_EQ(filter.Create(), nullptr);
    // The base defaults are 48000 Hz, blocks of 512 frames and two channels; ProcessBlock and
    // Reset both answer 0 on the base, even for a zero-length block with null channels.
    EXPECT_EQ(filter.GetSampleRate(), 48000u);
    EXPECT_EQ(filter.GetBlockSize(), 512u);
    EXPECT_EQ(filter.GetChannels(), 2u);
    float* pChannels[2] = {nullptr, nullptr};
    EXPECT_EQ(filter.ProcessBlock(pChannels, pChannels, 0, false), 0);
    EXPECT_EQ(filter.Reset(), 0);
    CScaleFilter scale;
    // CScaleFilter reports the base class name from GetName.
    EXPECT_STREQ(scale.GetName(), "CFilter");
}

TEST(FilterBase, SampleRateIsKeptAsIntegerAndFloat)
{
    // Local subclass that exposes the protected float copy of the rate.
    class CRateProbe : public CFilter {
    public:
        float Rate() const { return m_fSampleRate; }
    } filter;
    // SetSampleRate answers 0 here and stores 44100 both as the unsigned rate and as 44100.0f.
    EXPECT_EQ(filter.SetSampleRate(44100), 0);
    EXPECT_EQ(filter.GetSampleRate(), 44100u);
    EXPECT_EQ(filter.Rate(), 44100.0f);
}

TEST(FilterBase, QueryInterfaceAnswersExactlyThreeIdentifiers)
{
    // Walks the whole identifier table. Only the first three entries are answered, and each answer
    // returns the IUnknown view of the filter and adds a reference.
    for (int i = 0; i < g_QVIdentifierCount; ++i) {
        SCOPED_TRACE(g_QVIdentifierNames[i]);
        CFilter* pFilter = new CFilter;
        // A non-null sentinel, so the rejected case proves QueryInterface writes nullptr instead
        // of leaving the pointer as it was.
        void* pOut = reinterpret_cast<void*>(1);
        const int32 lResult = pFilter->QueryInterface(*g_QVIdentifiers[i], &pOut);
        if (i < 3) {
            EXPECT_EQ(lResult, 0);
            EXPECT_EQ(pOut, static_cast<void*>(static_cast<IUnknown*>(pFilter)));
            EXPECT_EQ(pFilter->Release(), 1) << "QueryInterface took a reference";
        } else {
            EXPECT_EQ(lResult, QV_E_NOINTERFACE);
            EXPECT_EQ(pOut, nullptr);
        }
        // The construction reference is the last one, so this Release answers 0 and frees the
        // filter before the next iteration creates another.
        EXPECT_EQ(pFilter->Release(), 0);
    }
}

TEST(FilterBase, IdentifierTableIsDistinct)
{
    // Expected values for the first three table entries, compared with the exported identifiers.
    const _GUID unknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    const _GUID object = {0x4BF1EFA0, 0xA73A, 0x42A2, {0x90, 0xD9, 0xD8, 0x4D, 0x06, 0xA8, 0x3F, 0x93}};
    const _GUID effect = {0xA21D7831, 0xE258, 0x4666, {0xA9, 0xBC, 0x19, 0x90, 0xB0, 0xBC, 0xAF, 0x32}};
    EXPECT_EQ(IID_IUnknown, unknown);
    EXPECT_EQ(IID_Object, object);
    EXPECT_EQ(IID_AudioEffect, effect);
    // 56 identifiers in all; the pairwise loop then checks that every pair of entries differs and
    // names both on failure.
    EXPECT_EQ(g_QVIdentifierCount, 3 + 24 + 29);
    for (int i = 0; i < g_QVIdentifierCount; ++i)
        for (int j = i + 1; j < g_QVIdentifierCount; ++j)
            EXPECT_NE(*g_QVIdentifiers[i], *g_QVIdentifiers[j]) << g_QVIdentifierNames[i] << " " << g_QVIdentifierNames[j];
}

TEST(FilterBase, ReferenceCountingAndAllocationCounter)
{
    // Read as a baseline, so every check holds whatever count earlier tests left.
    const int32 lAlive = CFilter::m_slAllocated;
    CFilter* pFilter = new CFilter;
    EXPECT_EQ(CFilter::m_slAllocated.load(), lAlive + 1);
    // A new filter starts with one reference, so AddRef gives 2. Only the Release that reaches 0
    // decrements the allocation counter.
    EXPECT_EQ(pFilter->AddRef(), 2);
    EXPECT_EQ(pFilter->Release(), 1);
    EXPECT_EQ(CFilter::m_slAllocated.load(), lAlive + 1);
    EXPECT_EQ(pFilter->Release(), 0);
    EXPECT_EQ(CFilter::m_slAllocated.load(), lAlive);

    pFilter = new CFilter;
    pFilter->AddRef();
    pFilter->Delete(); // whatever the count
    // Delete brings the counter back to the baseline even with two references held.
    EXPECT_EQ(CFilter::m_slAllocated.load(), lAlive);
}

TEST(FilterBase, CopyTakesFormatValuesAndNameButNotPresets)
{
    // The source differs from a fresh filter in every format value, both parameters and the
    // current preset name, so each copied field shows.
    CScaleFilter source;
    source.SetSampleRate(44100);
    source.SetBlockSize(256);
    source.SetChannels(1);
    source.SetParameter(0, 0.5f);
    source.SetParameter(1, 0.75f);
    source.SetPresetName("Loud");

    CScaleFilter dest;
    // The destination's own preset must survive, because Copy leaves the preset table alone.
    dest.AddPreset("Kept");
    EXPECT_TRUE(dest.Copy(static_cast<IAudioEffect*>(&source)));
    EXPECT_EQ(dest.GetSampleRate(), 44100u);
    EXPECT_EQ(dest.GetBlockSize(), 256u);
    EXPECT_EQ(dest.GetChannels(), 1u);
    EXPECT_EQ(dest.GetParameter(0), 0.5f);
    EXPECT_EQ(dest.GetParameter(1), 0.75f);
    // CScaleFilter's gain is four times parameter 0, both here and in
    // SetPresetCopiesValuesAndNameAndActivates: 0.5 gives 2.0 and 0.82 gives 3.28.
    EXPECT_EQ(dest.m_fGain, 2.0f) << "Copy re-applies the parameters";
    char szName[24];
    dest.GetPresetName(szName);
    EXPECT_STREQ(szName, "Loud");
    ASSERT_EQ(dest.GetPresetCount(), 1);
    dest.GetPresetNameIndexed(0, szName);
    EXPECT_STREQ(szName, "Kept");

    // Clone returns an IObject pointer, cast back to the concrete type. The clone carries the
    // parameters but starts with an empty preset table.
    CScaleFilter* pClone = static_cast<CScaleFilter*>(source.Clone());
    ASSERT_NE(pClone, nullptr);
    EXPECT_EQ(pClone->GetParameter(0), 0.5f);
    EXPECT_EQ(pClone->GetPresetCount(), 0);
    // Delete releases the clone regardless of its reference count.
    pClone->Delete();
}

// ---------------------------------------------------------------------------------------
// CFilterPreset

TEST(FilterPresetRecord, InitAddRemove)
{
    // A default record is named Init and holds no values array at all.
    CFilterPreset preset;
    EXPECT_STREQ(preset.m_szName, "Init");
    EXPECT_EQ(preset.GetParameterCount(), 0);
    EXPECT_EQ(preset.m_pfValues, nullptr);

    preset.Init(3);
    ASSERT_EQ(preset.GetParameterCount(), 3);
    preset.SetParameter(0, 0.1f);
    preset.SetParameter(1, 0.2f);
    preset.SetParameter(2, 0.3f);
    // Indices 3 and -1 fall outside the three slots. Writes there are ignored and reads return 0.
    preset.SetParameter(3, 9.0f);
    preset.SetParameter(-1, 9.0f);
    EXPECT_EQ(preset.GetParameter(3), 0.0f);
    EXPECT_EQ(preset.GetParameter(-1), 0.0f);

    // Dropping a parameter removes the last slot and keeps the leading values. Adding one then
    // appends a zeroed slot, so the removed 0.3 does not come back.
    preset.RemoveParameter();
    ASSERT_EQ(preset.GetParameterCount(), 2);
    EXPECT_EQ(preset.GetParameter(0), 0.1f);
    EXPECT_EQ(preset.GetParameter(1), 0.2f);

    preset.AddParameter();
    ASSERT_EQ(preset.GetParameterCount(), 3);
    EXPECT_EQ(preset.GetParameter(1), 0.2f);
    EXPECT_EQ(preset.GetParameter(2), 0.0f);

    CFilterPreset one;
    one.Init(1);
    // Removing the only parameter frees the array and returns the record to its default state with
    // a null pointer.
    one.RemoveParameter();
    EXPECT_EQ(one.GetParameterCount(), 0);
    EXPECT_EQ(one.m_pfValues, nullptr);
}

TEST(FilterPresetRecord, CopyResizesAndCutsLongNames)
{
    CFilterPreset source;
    source.Init(2);
    source.SetParameter(1, 0.7f);
    // A name keeps at most 23 characters plus the terminator, so 30 characters are cut to the
    // first 23.
    source.SetName("ABCDEFGHIJKLMNOPQRSTUVWXYZabcd"); // 30 characters
    EXPECT_STREQ(source.m_szName, "ABCDEFGHIJKLMNOPQRSTUVW");

    // Written straight into the field, so a name of exactly the maximum length reaches CopyPreset
    // uncut.
    std::strcpy(source.m_szName, "Twenty-three characters");
    CFilterPreset dest;
    dest.Init(5);
    // CopyPreset resizes the destination from 5 values to the source's 2, then copies the values
    // and the name.
    dest.CopyPreset(&source);
    EXPECT_EQ(dest.GetParameterCount(), 2);
    EXPECT_EQ(dest.GetParameter(1), 0.7f);
    EXPECT_STREQ(dest.m_szName, "Twenty-three characters");
}

// ---------------------------------------------------------------------------------------
// Preset table

class PresetTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The current values 0.3 and 0.2 are set before the presets are added, so tests can tell
        // current values from stored ones.
        filter.SetParameter(0, 0.3f);
        filter.SetParameter(1, 0.2f);
        names[0] = "More Bass";
        names[1] = "Reduce Highs";
        names[2] = "Muffle";
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(filter.AddPreset(names[i]), i);
            // Preset i stores 0.1*(i+1) and 0.5+0.1*i. That gives preset 0 the values 0.1/0.5,
            // preset 1 0.2/0.6 and preset 2 0.3/0.7.
            filter.SetPresetParameter(i, 0, 0.1f * float(i + 1));
            filter.SetPresetParameter(i, 1, 0.5f + 0.1f * float(i));
        }
    }
    std::string Name(int32 lPreset)
    {
        // Prefilled with a dash, so a failed lookup returns "-" instead of stale text.
        char szText[24] = "-";
        filter.GetPresetNameIndexed(lPreset, szText);
        return szText;
    }

    CScaleFilter filter;
    const char* names[3];
};

TEST_F(PresetTable, AddPresetStartsAtZeroAndKeepsCurrentValues)
{
    EXPECT_EQ(filter.GetPresetCount(), 3);
    CScaleFilter fresh;
    fresh.SetParameter(0, 0.3f);
    fresh.SetParameter(1, 0.2f);
    EXPECT_EQ(fresh.AddPreset("More Bass"), 0);
    // A new preset starts with zero values and does not take the filter's current 0.3 and 0.2,
    // which stay as they were.
    EXPECT_EQ(fresh.GetPresetParameterIndexed(0, 0), 0.0f);
    EXPECT_EQ(fresh.GetPresetParameterIndexed(0, 1), 0.0f);
    EXPECT_EQ(fresh.GetParameter(0), 0.3f);
    EXPECT_EQ(fresh.GetParameter(1), 0.2f);
    EXPECT_EQ(Name(0), "More Bass");
}

TEST_F(PresetTable, RemovePresetMovesLaterEntriesDown)
{
    filter.RemovePreset(1);
    ASSERT_EQ(filter.GetPresetCount(), 2);
    EXPECT_EQ(Name(0), "More Bass");
    EXPECT_EQ(Name(1), "Muffle");
    // Entry 1 is now the old preset 2; its values 0.3 and 0.7 moved down together with its name.
    EXPECT_EQ(filter.GetPresetParameterIndexed(1, 0), 0.3f);
    EXPECT_EQ(filter.GetPresetParameterIndexed(1, 1), 0.7f);
    // An index past the end is ignored, while a negative one asserts, as the death test shows.
    filter.RemovePreset(5);
    EXPECT_EQ(filter.GetPresetCount(), 2);
}

TEST_F(PresetTable, SetPresetCopiesValuesAndNameAndActivates)
{
    ASSERT_TRUE(filter.SetPresetParameter(1, 0, 0.82f));
    const int lBefore = filter.m_lActivations;
    filter.SetPreset(1);
    EXPECT_EQ(filter.GetParameter(0), 0.82f);
    // SetPreset loads the stored value into the current parameter and re-applies parameters once,
    // so the gain becomes 4 × 0.82 = 3.28.
    EXPECT_EQ(filter.m_fGain, 4.0f * 0.82f);
    EXPECT_EQ(filter.m_lActivations, lBefore + 1);
    char szName[24];
    filter.GetPresetName(szName);
    EXPECT_STREQ(szName, "Reduce Highs");
}

TEST_F(PresetTable, OutOfRangeIndicesChangeNothing)
{
    const int lBefore = filter.m_lActivations;
    // 3 equals the count, so it is the first invalid index; the extreme values must be rejected as
    // well.
    for (int32 lPreset : {7, 3, -1, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(lPreset);
        filter.SetPreset(lPreset);
        filter.WritePreset(lPreset);
        char szText[24] = "untouched";
        EXPECT_FALSE(filter.GetPresetNameIndexed(lPreset, szText));
        EXPECT_STREQ(szText, "untouched");
        EXPECT_FALSE(filter.SetPresetName(lPreset, "x"));
        EXPECT_FALSE(filter.SetPresetParameter(lPreset, 0, 1.0f));
        EXPECT_EQ(filter.GetPresetParameterIndexed(lPreset, 0), 0.0f);
        const float fValues[2] = {1.0f, 1.0f};
        EXPECT_FALSE(filter.CreatePreset(lPreset, "x", fValues));
    }
    // None of the rejected calls activated the filter or changed the current values.
    EXPECT_EQ(filter.m_lActivations, lBefore);
    EXPECT_EQ(filter.GetParameter(0), 0.3f);
    EXPECT_TRUE(filter.SetPresetParameter(0, 9, 0.5f)) << "value index out of range still answers true";
    EXPECT_EQ(filter.GetPresetParameterIndexed(0, 9), 0.0f);
}

TEST_F(PresetTable, CurrentNameIsSeparateFromStoredNames)
{
    // SetPresetName without an index sets only the current name; the stored names stay as SetUp
    // made them.
    filter.SetPresetName("My Sound");
    char szName[24];
    filter.GetPresetName(szName);
    EXPECT_STREQ(szName, "My Sound");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Name(i), names[i]);
    // WritePreset stores the current name and the current values 0.3 and 0.2 into slot 0.
    filter.WritePreset(0);
    EXPECT_EQ(Name(0), "My Sound");
    EXPECT_EQ(filter.GetPresetParameterIndexed(0, 0), 0.3f);
    EXPECT_EQ(filter.GetPresetParameterIndexed(0, 1), 0.2f);

    // The current name and the stored names are both cut to 23 characters.
    filter.SetPresetName("ABCDEFGHIJKLMNOPQRSTUVWXYZabcd");
    filter.GetPresetName(szName);
    EXPECT_STREQ(szName, "ABCDEFGHIJKLMNOPQRSTUVW");
    EXPECT_TRUE(filter.SetPresetName(2, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcd"));
    EXPECT_EQ(Name(2), "ABCDEFGHIJKLMNOPQRSTUVW");
}

TEST_F(PresetTable, CreateAndSetPresetCount)
{
    const float fValues[3] = {0.9f, 0.8f, 0.7f};
    // CreatePreset replaces slot 2's name and values from the array.
    EXPECT_TRUE(filter.CreatePreset(2, "Made", fValues));
    EXPECT_EQ(Name(2), "Made");
    EXPECT_EQ(filter.GetPresetParameterIndexed(2, 0), 0.9f);
    EXPECT_EQ(filter.GetPresetParameterIndexed(2, 1), 0.8f);

    // SetPresetCount does not just truncate: the surviving entry 1 comes back as a default Init
    // record with zero values.
    filter.SetPresetCount(2);
    ASSERT_EQ(filter.GetPresetCount(), 2);
    EXPECT_EQ(Name(1), "Init");
    EXPECT_EQ(filter.GetPresetParameterIndexed(1, 1), 0.0f);
    EXPECT_EQ(filter.GetPresetParameterIndexed(1, 0), 0.0f);
}

TEST(FilterAssertionDeathTest, PrintTheConditionAndStop)
{
    // The threadsafe style re-executes the test binary for the child instead of forking the
    // running process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CScaleFilter filter;
    // A negative preset index trips the assertion, which prints file, line and condition before
    // stopping; the regex pins that format.
    EXPECT_DEATH(filter.RemovePreset(-1), "^Common/filter:[0-9]+: failed assertion `lPreset >= 0'\n");
}

} // namespace
