// The adapter template in memory, for the one answer no host request can reach: a
// factory preset number below zero.
#include <gtest/gtest.h>

#include "AudioUnits/AUHost/BaseUnit.h"
#include "definition.h"
#include "platform/AudioUnitSDK/AUHostAPI.h"

TEST(AudioUnitAdapter, RefusesFactoryPresetsOutsideTheTable)
{
    ComponentInstanceRecord instance = {nullptr, nullptr};
    QVBaseUnit unit(&instance, kQVCompacter.lCode);
    const int32 lPresets = unit.GetHost()->GetPresetCount();
    ASSERT_GT(lPresets, 1);
    for (SInt32 n : {-1, int32_t(lPresets), INT32_MIN}) EXPECT_EQ(unit.NewFactoryPresetSet({n, nullptr}), kAudioUnitErr_InvalidPropertyValue) << n;
    EXPECT_EQ(unit.NewFactoryPresetSet({lPresets - 1, nullptr}), noErr);
    EXPECT_EQ(unit.Globals().GetParameter(0), unit.GetHost()->Effect().GetPresetParameterIndexed(lPresets - 1, 0));
}
