/*
 * Gives shots their random values by asking an entity for its stream with a message and drawing
 * from the stream it answers with. The drawing functions go through GetStream on each call and
 * fall back to a fixed value when it returns null. Name picking stands apart: it uses the
 * non-deterministic generator, so it leaves the entity streams untouched.
 */
#include "engine/entity/gameplay/KyShotRandom.h"

#include <cmath>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KyRandomStream.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"

namespace
{
constexpr uint32_t kMsgGenerateRand = KyHash::Compute("ArmoryGenerateRand");
constexpr float kRangeEpsilon = 1e-6f;

bool IsValidMessageId(uint32_t id) { return id != 0 && id != 0xFFFFFFFFu; }
}  // namespace

namespace KyShotRandom
{
uint32_t GetStreamMessageId() { return kMsgGenerateRand; }

KyRandomStream* GetStream(const KyEntityHandle& entity, uint32_t messageId)
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (entity.IsNull() || !IsValidMessageId(messageId) || manager == nullptr)
        return nullptr;
    KyEntityMessage message(messageId);
    // The entity answers during this call, so the result can be read right after it.
    if (manager->SendMsg(entity, message) != kMsgResultHandled)
        return nullptr;
    return message.GetResult<KyRandomStream*>();
}

// The answer is a pointer, so draws advance the stream object the entity handed out, not a copy.
// GetStream reads back this same pointer type.
void SetAnswerStream(KyEntityMessage& message, KyRandomStream* stream) { message.SetResult(stream); }

float NextUnit(const KyEntityHandle& entity, uint32_t messageId)
{
    KyRandomStream* stream = GetStream(entity, messageId);
    return stream != nullptr ? stream->NextUnit() : 0.0f;
}

float RangeFloat(float minimum, float maximum, const KyEntityHandle& entity, uint32_t messageId)
{
    // Returning before the stream is fetched means a range of nearly equal limits does not advance
    // it.
    if (std::fabs(maximum - minimum) <= kRangeEpsilon)
        return minimum;
    KyRandomStream* stream = GetStream(entity, messageId);
    return stream != nullptr ? stream->RangeFloat(minimum, maximum) : minimum;
}

int32_t NextInt(int32_t n, const KyEntityHandle& entity, uint32_t messageId)
{
    if (n <= 1)
        return 0;
    KyRandomStream* stream = GetStream(entity, messageId);
    return stream != nullptr ? stream->NextInt(n) : 0;
}

void NewStream(KyRandomStream& out)
{
    // A counted draw: peers compare their draw counts.
    out = KyRandomStream(KyRandNumManager::GetInstance()->Draw(), 0);
}

void GetNameAt(KyStringFixed<64>& out, const KyShotNameList& names, int32_t index)
{
    if (index >= 0 && static_cast<size_t>(index) < names.size())
        out = names[static_cast<size_t>(index)];
    else
        out.Clear();
}

void PickRandomName(KyStringFixed<64>& out, const KyShotNameList& names)
{
    // An empty list gives index 0, which GetNameAt finds outside the list and turns into an empty
    // name; a single name is picked without a draw.
    GetNameAt(out, names, KyCollisionQuery::PickRandomIndex(names));
}
}  // namespace KyShotRandom

namespace KyCollisionQuery
{
int32_t PickRandomIndex(const KyShotNameList& names)
{
    if (names.size() < 2)
        return 0;
    return KyRandNonDetNumManager::GetInstance()->RandIndex(static_cast<int32_t>(names.size()));
}
}  // namespace KyCollisionQuery
