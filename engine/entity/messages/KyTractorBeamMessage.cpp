/*
 * Asks subscribed beams about an entity and passes notices to the beam that holds it. Questions
 * are broadcast with a starting answer in the result, which beams change through
 * SetInfluencingBeam or DenyRequest before the send returns. Notices first run the holding-beam
 * question and then go directly to the beam it names.
 */
#include "engine/entity/messages/KyTractorBeamMessage.h"

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"

namespace
{
constexpr uint32_t kMsgInfluenced = KyHash::Compute("TractorBeam.InfluencedByTractorBeam");
constexpr uint32_t kMsgTargetedByWindow = KyHash::Compute("TractorBeam.TargetedByTargetWindowBeam");
constexpr uint32_t kMsgAllowHorizontal = KyHash::Compute("TractorBeam.AllowHorizontalMovement");
constexpr uint32_t kMsgAllowJump = KyHash::Compute("TractorBeam.AllowJump");
// The name the beams subscribe to, spelled as they know it.
constexpr uint32_t kMsgNotifyFalling = KyHash::Compute("TractorBeam.NotifyFailling");
constexpr uint32_t kMsgNotifyJump = KyHash::Compute("TractorBeam.NotifyJump");

// The starting value is also the answer when no beam replies, so it must be the harmless default
// for the question asked.
bool AskFlag(uint32_t id, const KyEntityHandle& entity, bool start)
{
    KyEntityMessage message(id);
    message.SetArgument(&entity);
    message.SetResult(start);
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(message);
    return message.GetResult<bool>();
}

void NotifyHoldingBeam(uint32_t id, const KyEntityHandle& entity)
{
    // The holder is looked up on every notice rather than remembered, so each one costs a
    // broadcast plus a direct send.
    const KyEntityHandle beam = KyTractorBeamMessage::InfluencedByTractorBeam(entity);
    if (beam.IsNull())
        return;
    KyEntityMessage message(id);
    message.SetArgument(&entity);
    KyEntityMgr::GetInstance()->SendMsg(beam, message);
}
}  // namespace

namespace KyTractorBeamMessage
{
KyEntityHandle InfluencedByTractorBeam(const KyEntityHandle& entity)
{
    KyEntityHandle beam;
    KyEntityMessage message(kMsgInfluenced);
    message.SetArgument(&entity);
    // The result holds the address of the local handle, not a handle, so beams write through it.
    // With no answer it stays null; with several, the last one written is returned.
    message.SetResult(&beam);
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(message);
    return beam;
}

bool TargetedByTargetWindowBeam(const KyEntityHandle& entity) { return AskFlag(kMsgTargetedByWindow, entity, false); }
// Starts from true, so a single DenyRequest turns the answer to false and silence means allowed.
bool AllowHorizontalMovement(const KyEntityHandle& entity) { return AskFlag(kMsgAllowHorizontal, entity, true); }
bool AllowJump(const KyEntityHandle& entity) { return AskFlag(kMsgAllowJump, entity, true); }
void NotifyFalling(const KyEntityHandle& entity) { NotifyHoldingBeam(kMsgNotifyFalling, entity); }
void NotifyJump(const KyEntityHandle& entity) { NotifyHoldingBeam(kMsgNotifyJump, entity); }

KyEntityHandle GetEntity(const KyEntityMessage& message)
{
    const KyEntityHandle* entity = message.GetArgument<const KyEntityHandle*>();
    return entity != nullptr ? *entity : KyEntityHandle();
}

void SetInfluencingBeam(const KyEntityHandle& beam, KyEntityMessage& message)
{
    if (KyEntityHandle* out = message.GetResult<KyEntityHandle*>())
        *out = beam;
}

// Fits only the questions with a bool result. In InfluencedByTractorBeam the same slot holds a
// pointer, which this would overwrite.
void DenyRequest(KyEntityMessage& message) { message.SetResult(false); }
}  // namespace KyTractorBeamMessage
