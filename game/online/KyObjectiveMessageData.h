#pragma once

// The payloads of the running objective's messages that the HUD and the
// profiles read.
#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"

struct KyObjectiveContribution;

// What "InformEndCurrentObjective" carries.
struct KyInformEndObjectiveMessageData
{
    int32_t result = 0;
    uint32_t scoreEvent = 0;
    double performanceScore = 0.0;
    KyStringFixed<64> objectiveId;
    uint32_t awardEvent = 0xFFFFFFFFu;
    float position[3] = {0.0f, 0.0f, 0.0f};
    uint32_t minHeartsOnCompletion = 0;
    std::vector<KyObjectiveContribution>* contributions = nullptr;
    uint8_t autoExtract = 0;
    uint8_t moreObjectives = 0;
    uint8_t isBoss = 0;
    uint8_t bossPreview = 0;
    uint8_t finalBoss = 0;
    uint8_t playEndAnimation = 1;
};

namespace KyGameObjectiveDataTypes
{
// What the HUD shows for the running objective ("QueryObjectiveDisplay").
struct KyObjectiveDisplayData
{
    int32_t displayStyle = -1;
    KyStringFixed<64> label;
    uint8_t hasValue = 0;
    uint8_t valueFlag = 0;
    float value = 0.0f;
    float ratio = 0.0f;
    float progress = 0.0f;
    uint8_t pickupTarget = 0;
    uint8_t pickupDone = 0;
    uint8_t killTarget = 0;
    uint8_t killDone = 0;
};
}  // namespace KyGameObjectiveDataTypes
