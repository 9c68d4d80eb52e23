/*
 * Wraps collision queries and commands to another entity in messages, so callers need not know the
 * component that answers. A typical call checks the target, fills the argument and sometimes the
 * result slot, sends, and for a query trusts the answer only if the send reports handled. Answers
 * come back either through a pointer placed in the message or in the argument slot itself. Two
 * helpers only build a message.
 */
#include "engine/entity/messages/KyCollisionMessage.h"

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyMessageSendUtils.h"

using KyMessageSendUtils::MarkOwn;

namespace
{
// The ids are hashes of these strings, so a receiver matches only if it hashes the identical
// spelling; renaming one here without the other side breaks the pairing.
constexpr uint32_t kMsgQueryVolumeShapeCenter = KyHash::Compute("QueryVolumeShapeCenter");
constexpr uint32_t kMsgQueryPhysicsBody = KyHash::Compute("QueryPhysicsBody");
constexpr uint32_t kMsgQueryPosCharMotion = KyHash::Compute("QueryPosCharMotion");
constexpr uint32_t kMsgApplyPushVector = KyHash::Compute("ApplyPushVector");
constexpr uint32_t kMsgRequestCachedPhysicsVelocity = KyHash::Compute("RequestCachedPhysicsVelocity");
constexpr uint32_t kMsgChangeCharMotion = KyHash::Compute("ChangeCharMotion");
constexpr uint32_t kMsgRequestCollisionHitBoxEnabled = KyHash::Compute("RequestCollisionHitBoxEnabled");
constexpr uint32_t kMsgSetCollisionEnabled = KyHash::Compute("SetCollisionEnabled");
constexpr uint32_t kMsgSetCollisionHitBoxEnabled = KyHash::Compute("SetCollisionHitBoxEnabled");
constexpr uint32_t kMsgSetNonAuthoritativePrediction = KyHash::Compute("SetNonAuthoritativePrediction");

constexpr unsigned int kVolumeTypePhysical = 0;
constexpr unsigned int kVolumeTypeHit = 1;

// The entity manager when the target passes the full check.
KyEntityMgr* ValidTarget(const KyEntityHandle& target)
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    return (manager != nullptr && target.IsValid()) ? manager : nullptr;
}

// Weaker than ValidTarget: a non-zero index is enough, so a handle that no longer resolves to an
// entity still gets as far as SendMsg.
KyEntityMgr* NonEmptyTarget(const KyEntityHandle& target)
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    return (manager != nullptr && target.GetIndex() != 0) ? manager : nullptr;
}

// The receiver gets the address of the caller's out and writes there directly, with no local in
// between. The result slot is used as an input that selects the kind of volume, 0 for physical and
// 1 for hit.
bool QueryCentre(const KyEntityHandle& target, Math::KyVector2& out, unsigned int volumeType)
{
    KyEntityMgr* manager = ValidTarget(target);
    if (manager == nullptr)
        return false;
    KyEntityMessage message(kMsgQueryVolumeShapeCenter);
    message.SetArgument(&out);
    message.SetResult(volumeType);
    return manager->SendMsg(target, message) == kMsgResultHandled;
}
}  // namespace

namespace KyCollisionMessage
{
bool QueryVolumeShapeCenter(const KyEntityHandle& target, Math::KyVector2& out)
{
    return QueryCentre(target, out, kVolumeTypeHit);
}

bool QueryVolumeShapeCenter(const KyEntityHandle& target, Math::KyVector2& out, bool physical)
{
    return QueryCentre(target, out, physical ? kVolumeTypePhysical : kVolumeTypeHit);
}

// Nothing is stored before sending; the receiver puts the body pointer in the argument slot. That
// slot is read only after a handled reply, since otherwise it holds no answer.
b2Body* QueryPhysicsBody(const KyEntityHandle& target)
{
    KyEntityMgr* manager = ValidTarget(target);
    if (manager == nullptr)
        return nullptr;
    KyEntityMessage message(kMsgQueryPhysicsBody);
    if (manager->SendMsg(target, message) != kMsgResultHandled)
        return nullptr;
    return message.GetArgument<b2Body*>();
}

// The answer is collected in a local record and copied out only after a handled reply, which is
// what keeps both outputs unchanged on failure.
bool QueryPosCharMotion(const KyEntityHandle& target, Math::KyVector2& position, Math::KyVector2& motion)
{
    KyEntityMgr* manager = ValidTarget(target);
    if (manager == nullptr)
        return false;
    KyCollisionMessageDefs::tPosCharMotionInfo info;
    KyEntityMessage message(kMsgQueryPosCharMotion);
    message.SetArgument(&info);
    if (manager->SendMsg(target, message) != kMsgResultHandled)
        return false;
    position = info.position;
    motion = info.motion;
    return true;
}

// The cast makes the stored pointer one to const, so a reader has to ask for const
// tApplyPushInfo*. The record lives on this stack frame and must be copied if needed later.
void ApplyPushVector(const KyEntityHandle& target, const Math::KyVector2& push, float limit, float lift)
{
    KyEntityMgr* manager = ValidTarget(target);
    if (manager == nullptr)
        return;
    tApplyPushInfo info;
    info.push = push;
    info.limit = limit;
    info.lift = lift;
    KyEntityMessage message(kMsgApplyPushVector);
    message.SetArgument(static_cast<const tApplyPushInfo*>(&info));
    manager->SendMsg(target, message);
}

// Overwrites the message completely, then stores the output address and the selector. The caller
// must keep out alive until the message has been delivered.
void MakeRequestCachedPhysicsVelocity(KyEntityMessage& message, Math::KyVector2* out, bool second)
{
    message = KyEntityMessage(kMsgRequestCachedPhysicsVelocity);
    message.SetArgument(out);
    message.SetResult(second);
}

// The message needs an id to be constructed, but the helper replaces it straight away. A local
// receives the velocity so that out changes only on a handled reply.
bool RequestCachedPhysicsVelocity(const KyEntityHandle& target, Math::KyVector2& out, bool second)
{
    KyEntityMgr* manager = ValidTarget(target);
    if (manager == nullptr)
        return false;
    Math::KyVector2 velocity;
    KyEntityMessage message(kMsgRequestCachedPhysicsVelocity);
    MakeRequestCachedPhysicsVelocity(message, &velocity, second);
    if (manager->SendMsg(target, message) != kMsgResultHandled)
        return false;
    out = velocity;
    return true;
}

// The two limits travel together as one vector in the result slot. Both slots hold addresses, of
// the caller's vector and of a local, so they are valid only during the call.
void ChangeCharMotion(const KyEntityHandle& target, const Math::KyVector2& targetMotion, float maxChangeX,
                      float maxChangeY)
{
    KyEntityMgr* manager = ValidTarget(target);
    if (manager == nullptr)
        return;
    const Math::KyVector2 maxChange(maxChangeX, maxChangeY);
    KyEntityMessage message(kMsgChangeCharMotion);
    message.SetArgument(&targetMotion);
    message.SetResult(&maxChange);
    manager->SendMsg(target, message);
}

// The argument slot serves both ways: it starts as false and is read back as the answer. A return
// of false means no answer, not a disabled hit box, so check it before using enabled.
bool RequestHitBoxEnabled(const KyEntityHandle& sender, const KyEntityHandle& target, bool& enabled)
{
    KyEntityMgr* manager = ValidTarget(target);
    if (manager == nullptr)
        return false;
    KyEntityMessage message(kMsgRequestCollisionHitBoxEnabled);
    message.SetArgument(false);
    MarkOwn(message, sender, target);
    if (manager->SendMsg(target, message) != kMsgResultHandled)
        return false;
    enabled = message.GetArgument<bool>();
    return true;
}

// Uses the index-only check, unlike the queries above, and so does SetHitBoxEnabled.
void SetCollisionEnabled(const KyEntityHandle& sender, const KyEntityHandle& target, bool enabled)
{
    KyEntityMgr* manager = NonEmptyTarget(target);
    if (manager == nullptr)
        return;
    KyEntityMessage message(kMsgSetCollisionEnabled);
    message.SetArgument(enabled);
    MarkOwn(message, sender, target);
    manager->SendMsg(target, message);
}

void SetHitBoxEnabled(const KyEntityHandle& sender, const KyEntityHandle& target, bool enabled)
{
    KyEntityMgr* manager = NonEmptyTarget(target);
    if (manager == nullptr)
        return;
    KyEntityMessage message(kMsgSetCollisionHitBoxEnabled);
    message.SetArgument(enabled);
    MarkOwn(message, sender, target);
    manager->SendMsg(target, message);
}

// Only builds the message; the caller has to send it. The two flags sit in separate slots,
// predictionOn in the argument and predictionMayKill in the result, and must be read back from
// there.
KyEntityMessage MakeSetNonAuthoritativePrediction(bool predictionOn, bool predictionMayKill)
{
    KyEntityMessage message(kMsgSetNonAuthoritativePrediction);
    message.SetArgument(predictionOn);
    message.SetResult(predictionMayKill);
    return message;
}
}  // namespace KyCollisionMessage
