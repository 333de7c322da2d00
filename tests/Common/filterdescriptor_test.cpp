// Every library filter's descriptor against the filter itself: the pure texts (a function
// of value, rate and tempo) are byte for byte what the live filter writes after
// SetParameter, for in-range values and for everything a host may send.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "filter.h"
#include "filterdescriptor.h"

namespace {

const int kBuffer = 48;

// A buffer a text is written into, full of a mark so that "left as it was" shows.
struct Text {
    char sz[kBuffer];
    Text() { std::memset(sz, '#', sizeof sz); }
    bool operator==(const Text& other) const { return std::memcmp(sz, other.sz, sizeof sz) == 0; }
    std::string Shown() const { return std::string(sz, sz + kBuffer); }
};

std::vector<float> SweptValues()
{
    const float kInf = std::numeric_limits<float>::infinity();
    std::vector<float> values = {0.0f,   -0.0f,  1.0f,   0.5f,  -0.5f, -1.0f,  1.5f,  2.0f,  100.0f,
                                 1e30f,  -1e30f, 1e-40f, kInf,  -kInf, std::numeric_limits<float>::quiet_NaN(),
                                 std::nextafter(1.0f, 2.0f), std::nextafter(0.0f, 1.0f), 0.99502f, 0.9999f};
    for (int i = 0; i <= 200; ++i) values.push_back(float(i) / 200.0f);
    for (uint32_t i = 0; i < 100; ++i) values.push_back(float(i * 2654435761u % 1000003u) / 1000003.0f);
    return values;
}

const QVFilterDescriptor* const* All(int32* plCount) { return QVFilterDescriptors(plCount); }

class Descriptor : public ::testing::TestWithParam<int32> {
protected:
    const QVFilterDescriptor& D() const { return *All(nullptr)[GetParam()]; }
};

std::string NameOf(const ::testing::TestParamInfo<int32>& info)
{
    std::string name = All(nullptr)[info.param]->pName;
    std::string out;
    for (char c : name)
        if (std::isalnum(static_cast<unsigned char>(c))) out += c;
    return out;
}

TEST_P(Descriptor, IdentityAndDefaultsAreTheFilters)
{
    CFilter* pFilter = D().pfnCreate();
    ASSERT_NE(pFilter, nullptr);
    EXPECT_EQ(pFilter->GetDescriptor(), &D());
    Text name;
    pFilter->GetEffectName(name.sz);
    EXPECT_STREQ(name.sz, D().pName);
    EXPECT_EQ(pFilter->GetUniqueID(), D().lUniqueID);
    EXPECT_EQ(pFilter->GetParameterCount(), D().lParamCount);
    for (int32 i = 0; i < D().lParamCount; ++i) EXPECT_EQ(pFilter->GetParameter(i), D().pParams[i].fDefault) << i;

    // Create and Clone make the same class; the clone holds the source's values.
    pFilter->SetParameter(0, 0.75f);
    IObject* pClone = pFilter->Clone();
    ASSERT_NE(pClone, nullptr);
    CFilter* pCopy = static_cast<CFilter*>(pClone);
    EXPECT_EQ(pCopy->GetDescriptor(), &D());
    EXPECT_EQ(pCopy->GetParameter(0), 0.75f);
    CFilter* pMade = static_cast<CFilter*>(pFilter->Create());
    ASSERT_NE(pMade, nullptr);
    EXPECT_EQ(pMade->GetParameter(0), D().pParams[0].fDefault);
    pMade->Release();
    pCopy->Release();
    pFilter->Release();
}

TEST_P(Descriptor, PureTextsAreTheLiveTexts)
{
    const std::vector<float> values = SweptValues();
    CFilter* pFilter = D().pfnCreate();
    ASSERT_NE(pFilter, nullptr);
    for (double dTempo : {0.0, 120.0, 93.5, -5.0}) {
        double dHostTempo = dTempo;
        pFilter->SetTempoReference(dTempo != 0.0 ? &dHostTempo : nullptr);
        for (uint32 dwRate : {44100u, 48000u, 96000u, 22050u}) {
            pFilter->SetSampleRate(dwRate);
            QVDisplayContext context;
            context.fSampleRate = float(dwRate);
            context.dTempo = dTempo;
            for (int32 i = 0; i < D().lParamCount; ++i) {
                const QVParamDescriptor& param = D().pParams[i];
                Text liveLabel, pureLabel;
                pFilter->GetParameterLabel(i, liveLabel.sz);
                if (const char* pLabel = QVParamLabel(param, context)) std::strcpy(pureLabel.sz, pLabel);
                EXPECT_EQ(liveLabel.Shown(), pureLabel.Shown()) << D().pName << " label " << i;
                for (float v : values) {
                    pFilter->SetParameter(i, v);
                    // The value the filter holds: the compander keeps its upper threshold
                    // at or above the lower one.
                    const float fHeld = pFilter->GetParameter(i);
                    Text live, pure;
                    pFilter->GetParameterDisplay(i, live.sz);
                    QVParamText(param, fHeld, context, pure.sz);
                    ASSERT_EQ(live.Shown(), pure.Shown())
                        << D().pName << " parameter " << i << " value " << v << " rate " << dwRate << " tempo " << dTempo;
                }
            }
        }
        pFilter->SetTempoReference(nullptr);
    }
    pFilter->Release();
}

// The number is what the text shows over the control range: a text that reads as a
// number reads as the number written with the pattern; a word has NaN.
TEST_P(Descriptor, NumbersAreWhatTheTextsShow)
{
    const std::vector<float> values = SweptValues();
    for (double dTempo : {0.0, 120.0}) {
        QVDisplayContext context;
        context.fSampleRate = 44100.0f;
        context.dTempo = dTempo;
        for (int32 i = 0; i < D().lParamCount; ++i) {
            const QVParamDescriptor& param = QVResolveDisplay(D().pParams[i], context);
            for (float v : values) {
                if (!(v >= 0.0f && v <= 1.0f)) continue;
                Text text;
                QVParamText(param, v, context, text.sz);
                const double dNumber = QVParamNumber(param, v, context);
                const char* pStart = text.sz;
                if (param.eUnit == QV_UNIT_INVERSE && std::strncmp(pStart, "1:", 2) == 0) pStart += 2;
                char* pEnd = nullptr;
                const double dRead = std::strtod(pStart, &pEnd);
                const bool bWord = pEnd == pStart;
                ASSERT_EQ(bWord, std::isnan(dNumber)) << D().pName << " " << i << " " << v << " [" << text.sz << "]";
                if (bWord) continue;
                ASSERT_NE(param.pRender, nullptr);
                // The text's number, to the digits the pattern (and the text size) keeps.
                const double dStep = std::fabs(dNumber) * 1e-12 + 0.051;
                // A text cut to its size drops digits instead of rounding them.
                // A whole-number display drops the fraction.
                const double dTolerance = param.lTextSize > 0 ? 0.1 : std::strcmp(param.pRender, "%d") == 0 ? 0.999999999 : dStep;
                EXPECT_NEAR(dRead, dNumber, dTolerance) << D().pName << " " << i << " " << v << " [" << text.sz << "]";
            }
        }
    }
}

// A host offers the words as choices: each word's value shows the word.
TEST_P(Descriptor, WordValuesShowTheirWords)
{
    QVDisplayContext context;
    for (int32 i = 0; i < D().lParamCount; ++i) {
        const QVParamDescriptor& param = D().pParams[i];
        for (int32 w = 0; w < param.lWordCount; ++w) {
            Text text;
            QVParamText(param, param.pWords[w].fValue, context, text.sz);
            EXPECT_STREQ(text.sz, param.pWords[w].pText) << D().pName << " " << i;
        }
        if (!param.pRender) {
            EXPECT_GT(param.lWordCount, 0) << D().pName << " " << i << " is all words but lists none";
        }
    }
}

TEST_P(Descriptor, NamesAndLabelsOutsideTheRange)
{
    CFilter* pFilter = D().pfnCreate();
    ASSERT_NE(pFilter, nullptr);
    for (int32 i : {-2, -1, D().lParamCount, D().lParamCount + 3}) {
        Text name, display, label;
        pFilter->GetParameterName(i, name.sz);
        pFilter->GetParameterDisplay(i, display.sz);
        EXPECT_EQ(name.Shown(), Text().Shown()) << i;
        EXPECT_EQ(display.Shown(), Text().Shown()) << i;
        pFilter->GetParameterLabel(i, label.sz);
        const bool bCleared = D().eLabelOutside == QV_OUTSIDE_CLEAR || (D().eLabelOutside == QV_OUTSIDE_CLEAR_ABOVE && i >= 0);
        EXPECT_EQ(label.sz[0], bCleared ? '\0' : '#') << i;
    }
    pFilter->Release();
}

INSTANTIATE_TEST_SUITE_P(Library, Descriptor, ::testing::Range<int32>(0, [] {
                             int32 lCount = 0;
                             QVFilterDescriptors(&lCount);
                             return lCount;
                         }()),
                         NameOf);

TEST(Descriptors, NamesAndCodesAreUnique)
{
    int32 lCount = 0;
    const QVFilterDescriptor* const* ppAll = QVFilterDescriptors(&lCount);
    EXPECT_EQ(lCount, 19);
    for (int32 a = 0; a < lCount; ++a)
        for (int32 b = a + 1; b < lCount; ++b) {
            EXPECT_STRNE(ppAll[a]->pName, ppAll[b]->pName);
            EXPECT_NE(ppAll[a]->lUniqueID, ppAll[b]->lUniqueID);
        }
}

} // namespace
