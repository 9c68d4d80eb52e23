#pragma once

// The shipped game played headless with the audio manager started before it
// (without a device: the mixer runs when a test mixes), so the start-up state
// reads the shipped audio files into it and the level's sounds are played.
#include <gtest/gtest.h>

#include "tests/engine/media/KyAudioLibraryFixture.h"
#include "tests/game/flow/KyLocalSessionNet.h"
#include "tests/game/flow/KyShippedLevelFlowTest.h"

class KyAudibleLevelFlowTest : public KyShippedLevelFlowTest<KyLocalSessionNet>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(KyAudioManager::GetInstance()->Initialize(false));
        KyShippedLevelFlowTest::SetUp();
    }
    void TearDown() override
    {
        KyShippedLevelFlowTest::TearDown();
        KyStopAudio();
    }
};
