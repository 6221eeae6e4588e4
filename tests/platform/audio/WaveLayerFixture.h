#pragma once
// Tests of the wave layer and its users start with no queued messages and with the layer listing
// the virtual loop-back and the ALSA "null" PCM; they end with every stream closed.
#include "platform/audio/wave/WaveApi.h"
#include "platform/notify/NotifyHub.h"

#include <gtest/gtest.h>

class WaveLayerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetNotify();
        SetAlsaDeviceNamesForTest({"null"});
    }
    void TearDown() override
    {
        EXPECT_EQ(OpenWaveStreamCount(), 0);
        ResetWaveDevices();
        ResetNotify();
    }
};
