// Control texts and the way back from a number, for every control of every catalogue
// effect and of every library filter run as a composite whose every parameter is a
// control: the pure text is what the displayed filter shows holding the mapped value,
// preset values come back bit for bit from their numbers, typed numbers come back
// through their texts, and what cannot be searched says so.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "catalogue.h"
#include "controlvalue.h"
#include "filterdescriptor.h"
#include "filterwrap.h"

namespace {

const float kRates[] = {44100.0f, 48000.0f, 96000.0f};

uint32_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

std::string Text(const CFilterWrap& effect, int32 c, float v, float fRate)
{
    char sz[64];
    std::memset(sz, '#', sizeof sz);
    effect.GetControlText(c, v, fRate, sz);
    return sz;
}

// The number a text shows, read independently of the library: n of "n:1" and "1:n".
double ReadNumber(const std::string& text)
{
    const char* pStart = text.c_str();
    if (text.compare(0, 2, "1:") == 0) pStart += 2;
    char* pEnd = nullptr;
    const double d = std::strtod(pStart, &pEnd);
    return pEnd == pStart ? std::nan("") : d;
}

struct Subject {
    std::string name;
    CFilterWrap* (*pMake)(int32 lIndex);
    int32 lIndex;
};

CFilterWrap* MakeCatalogueEffect(int32 lIndex) { return QVCatalogue()[lIndex].pCreate(); }

// A library filter as the registry runs it: every parameter a control, shown by the filter.
CFilterWrap* MakeLibraryEffect(int32 lIndex)
{
    const QVFilterDescriptor* pDescriptor = QVFilterDescriptors(nullptr)[lIndex];
    CFilter* pPrototype = pDescriptor->pfnCreate();
    CFilterWrap* pWrap = new CFilterWrap;
    pWrap->InstallFilter(pPrototype, true, 0);
    pPrototype->Release();
    pWrap->AddPreset("Default");
    for (int32 c = 0; c < pWrap->GetParameterCount(); ++c)
        pWrap->SetPresetParameter(0, c, pWrap->GetControlParam(c)->m_fDefault);
    return pWrap;
}

std::vector<Subject> Subjects()
{
    std::vector<Subject> subjects;
    for (int i = 0; i < QVCatalogueCount(); ++i) subjects.push_back({QVCatalogue()[i].pVSTName, MakeCatalogueEffect, i});
    int32 lCount = 0;
    const QVFilterDescriptor* const* ppAll = QVFilterDescriptors(&lCount);
    for (int32 i = 0; i < lCount; ++i) {
        std::string name = "Filter";
        for (const char* p = ppAll[i]->pName; *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
        subjects.push_back({name, MakeLibraryEffect, i});
    }
    return subjects;
}

struct Release {
    void operator()(CFilterWrap* p) const
    {
        if (p) p->Release();
    }
};

class ControlValues : public ::testing::TestWithParam<Subject> {
protected:
    void SetUp() override
    {
        m_pEffect.reset(GetParam().pMake(GetParam().lIndex));
        ASSERT_NE(m_pEffect, nullptr);
    }
    CFilterWrap& E() { return *m_pEffect; }
    // The values a host or a preset gives a control.
    std::vector<float> Values(int32 c)
    {
        std::vector<float> values = {0.0f,  1.0f,   0.5f,  -0.0f, -0.25f, 1.25f, 3.0f,
                                     1e30f, -1e30f, std::numeric_limits<float>::quiet_NaN(),
                                     std::numeric_limits<float>::infinity()};
        for (int i = 1; i < 64; ++i) values.push_back(float(i) / 64.0f);
        for (int32 p = 0; p < E().GetPresetCount(); ++p) values.push_back(E().GetPresetParameterIndexed(p, c));
        return values;
    }
    std::unique_ptr<CFilterWrap, Release> m_pEffect;
};

std::string SubjectName(const ::testing::TestParamInfo<Subject>& info) { return info.param.name; }

// The live text: what the displayed filter writes holding the value the map sent (the
// way the effect showed a control before its texts were pure), or the effect's own text.
TEST_P(ControlValues, PureTextIsTheLiveText)
{
    for (float fRate : kRates) {
        E().SetSampleRate(uint32(fRate));
        for (int32 c = 0; c < E().GetParameterCount(); ++c) {
            const CControlParam& control = *E().GetControlParam(c);
            for (float v : Values(c)) {
                E().SetParameter(c, v);
                char szLive[64];
                std::memset(szLive, '#', sizeof szLive);
                E().GetParameterDisplay(c, szLive);
                ASSERT_EQ(Text(E(), c, v, fRate), szLive) << "control " << c << " value " << v;
                if (control.m_lDisplay < 0) continue;
                const CParamMap& map = *E().GetParamMap(control.m_lMaps[control.m_lDisplay]);
                CFilter* pFilter = E().GetFilterNode(map.m_lFilter)->m_pFilter;
                std::memset(szLive, '#', sizeof szLive);
                szLive[0] = '\0';
                pFilter->GetParameterDisplay(map.m_lParam, szLive);
                // Another control may drive the same parameter, or the filter may hold it
                // elsewhere (the compander keeps its upper threshold above the lower one):
                // the text is that of the value this control sends.
                if (Bits(pFilter->GetParameter(map.m_lParam)) != Bits(map.m_fMin + (map.m_fMax - map.m_fMin) * v))
                    continue;
                ASSERT_EQ(Text(E(), c, v, fRate), szLive) << "control " << c << " value " << v << " at " << fRate;
            }
        }
    }
}

// The number is what the text shows, and the unit says whether one can search it.
TEST_P(ControlValues, UnitsDescribeTheTexts)
{
    for (int32 c = 0; c < E().GetParameterCount(); ++c) {
        QVControlUnit unit;
        E().GetControlUnit(c, 48000.0f, &unit);
        for (int i = 0; i <= 64; ++i) {
            const float v = float(i) / 64.0f;
            const std::string text = Text(E(), c, v, 48000.0f);
            const double dNumber = E().GetControlNumber(c, v, 48000.0f);
            EXPECT_EQ(std::isnan(ReadNumber(text)), std::isnan(dNumber)) << c << " [" << text << "]";
            if (unit.bNumeric) {
                EXPECT_FALSE(std::isnan(dNumber)) << c << " " << v;
            }
        }
        for (int32 w = 0; w < unit.lWordCount; ++w)
            EXPECT_EQ(Text(E(), c, unit.words[w].fValue, 48000.0f), unit.words[w].pText) << c;
    }
}

TEST_P(ControlValues, PresetValuesComeBackFromTheirNumbers)
{
    for (float fRate : kRates)
        for (int32 c = 0; c < E().GetParameterCount(); ++c) {
            QVControlUnit unit;
            E().GetControlUnit(c, fRate, &unit);
            if (!unit.bNumeric || !unit.bMonotonic) continue;
            for (int32 p = 0; p < E().GetPresetCount(); ++p) {
                const float v = E().GetPresetParameterIndexed(p, c);
                if (!(v >= 0.0f && v <= 1.0f)) continue;
                const float fNumber = float(E().GetControlNumber(c, v, fRate));
                const QVControlValue found = QVFindControlValue(E(), c, fNumber, fRate, QV_MATCH_EXACT);
                ASSERT_TRUE(found.bReachable) << c << " preset " << p;
                EXPECT_EQ(Bits(found.fValue), Bits(v))
                    << "control " << c << " preset " << p << " value " << v << " number " << fNumber << " found "
                    << found.fValue << " at " << fRate;
            }
        }
}

// A number typed as the text shows it finds a value whose text is that text.
TEST_P(ControlValues, TypedNumbersComeBackThroughTheirTexts)
{
    for (float fRate : kRates)
        for (int32 c = 0; c < E().GetParameterCount(); ++c) {
            QVControlUnit unit;
            E().GetControlUnit(c, fRate, &unit);
            if (!unit.bNumeric || !unit.bMonotonic) continue;
            for (int i = 0; i <= 40; ++i) {
                const std::string text = Text(E(), c, float(i) / 40.0f, fRate);
                const QVControlValue found = QVFindControlValue(E(), c, ReadNumber(text), fRate, QV_MATCH_SHOWN);
                ASSERT_TRUE(found.bReachable) << c << " [" << text << "]";
                EXPECT_EQ(Text(E(), c, found.fValue, fRate), text) << "control " << c << " at " << fRate;
            }
        }
}

TEST_P(ControlValues, WhatCannotBeSearchedIsNotReachable)
{
    for (int32 c = 0; c < E().GetParameterCount(); ++c) {
        QVControlUnit unit;
        E().GetControlUnit(c, 48000.0f, &unit);
        const double dAtZero = E().GetControlNumber(c, 0.0f, 48000.0f);
        const double dAtOne = E().GetControlNumber(c, 1.0f, 48000.0f);
        if (!unit.bNumeric || !unit.bMonotonic) {
            for (QVNumberMatch match : {QV_MATCH_EXACT, QV_MATCH_SHOWN}) {
                const QVControlValue found = QVFindControlValue(E(), c, dAtZero, 48000.0f, match);
                EXPECT_FALSE(found.bReachable) << c;
                EXPECT_TRUE(std::isnan(found.dLow) && std::isnan(found.dHigh)) << c;
            }
            continue;
        }
        const double dLow = std::fmin(dAtZero, dAtOne), dHigh = std::fmax(dAtZero, dAtOne);
        for (double dBeyond : {dHigh + std::fabs(dHigh) + 10.0, dLow - std::fabs(dLow) - 10.0})
            for (QVNumberMatch match : {QV_MATCH_EXACT, QV_MATCH_SHOWN}) {
                const QVControlValue found = QVFindControlValue(E(), c, dBeyond, 48000.0f, match);
                EXPECT_FALSE(found.bReachable) << c << " " << dBeyond;
                EXPECT_EQ(found.dLow, dLow) << c;
                EXPECT_EQ(found.dHigh, dHigh) << c;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(All, ControlValues, ::testing::ValuesIn(Subjects()), SubjectName);

// The two forms a person types: whole hertz and a ratio with two decimals.
TEST(ControlValueShown, TypedNumbersShowAsTyped)
{
    struct Case {
        int32 lFilter; // library filter index
        int32 lParam;
        double dTyped;
        const char* pText;
    };
    // Biquad frequency in whole hertz, compander ratios "n:1" and "1:n".
    int32 lCount = 0;
    const QVFilterDescriptor* const* ppAll = QVFilterDescriptors(&lCount);
    auto Find = [&](const char* pName) {
        for (int32 i = 0; i < lCount; ++i)
            if (std::strcmp(ppAll[i]->pName, pName) == 0) return i;
        return int32(-1);
    };
    const Case cases[] = {
        {Find("BiQuad Filter"), 1, 120.0, "120"},
        {Find("BiQuad Filter"), 1, 1000.0, "1000"},
        {Find("Compander"), 1, 4.7, "4.70:1"},
        {Find("Compander"), 3, 2.0, "1:2.00"},
        {Find("Gain"), 0, -6.0, "-6.00"},
    };
    for (const Case& k : cases) {
        std::unique_ptr<CFilterWrap, Release> pEffect(MakeLibraryEffect(k.lFilter));
        const QVControlValue found = QVFindControlValue(*pEffect, k.lParam, k.dTyped, 48000.0f, QV_MATCH_SHOWN);
        ASSERT_TRUE(found.bReachable) << k.pText;
        EXPECT_EQ(Text(*pEffect, k.lParam, found.fValue, 48000.0f), k.pText);
    }
}

} // namespace
