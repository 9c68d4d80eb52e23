#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyHash.h"
#include "game/data/KyRewardDataManager.h"

class KyEntityHandle;
class KyEntityMessage;

// Reward list queries answered by the game manager from the reward data, and
// the awards of a reward dispenser. Unless stated, a sender does nothing (and
// returns its default) without an entity manager.
namespace KyRewardMessage
{
struct tPopulateInfo
{
    KyHash listId;
    uint32_t keepAll = 0;  // 0: one reward drawn when the list has two or more
    uint32_t seed = 0;
};

struct tPopulateForSingleReward
{
    KyHash listId;
    uint32_t index = 0;  // past the end: the last entry
};

// 0 for an unknown list or when nobody answers.
int32_t GetRewardCountFromRewardListId(KyHash listId);
void PopulateRewardDispenser(KyHash listId, uint32_t keepAll, uint32_t seed, std::vector<KyRewardData>& rewards);
// The default record when nothing was found.
KyRewardData PopulateRewardSingleItem(KyHash listId, uint32_t index);
// The kind in the argument, the created reward's id in the result.
void InformRewardCreated(KyRewardData::eRewardType type, uint32_t id);
// Nothing for an empty dispenser handle.
void RequestHostAwardReward(const KyEntityHandle& dispenser, const KyEntityHandle& player, uint32_t index);
void ReceiveRemoteAwardReward(const KyEntityHandle& dispenser, const KyEntityHandle& player, uint32_t index);

// The game manager's answers, from the reward data; each answers 1, false
// when the message is not the one it answers.
bool AnswerRewardCount(const KyRewardDataManager& rewards, KyEntityMessage& message);
bool AnswerPopulateSingleItem(const KyRewardDataManager& rewards, KyEntityMessage& message);
// Equal seeds choose the same reward on every machine.
bool AnswerPopulateDispenser(const KyRewardDataManager& rewards, KyEntityMessage& message);
}  // namespace KyRewardMessage
