/*
 * Runs the animations of a shop clerk as a small state machine. It waits in the enter state,
 * greets, then idles; purchase and reroll messages interrupt the idle state with one animation and
 * then return to it. Tick first refreshes the desk position, then updates the current state, which
 * reads that position through GetPlayerSide to choose where to look. The states act through the
 * component's PlayAnim, IsAnimFinished and ChangeState, so the clip root must be found before the
 * first state is entered.
 */
#include "game/level/KyShopKidComponent.h"

#include <tinyxml2.h>

#include <cstring>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/components/KyStateStack_local.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/components/KyGraphicComponent.h"

namespace KyShopKidLocal
{
constexpr uint32_t kMsgRestock = KyHash::Compute("InformShopRestockPurchase");
constexpr uint32_t kMsgItem = KyHash::Compute("InformShopItemPurchase");
constexpr uint32_t kMsgReroll = KyHash::Compute("InformShopRerollPurchase");
constexpr uint32_t kMsgLevelStart = KyHash::Compute("LevelStart");
constexpr uint32_t kMsgSetProperty = KyHash::Compute("SetProperty");
constexpr uint32_t kMsgGetProperty = KyHash::Compute("GetProperty");
// PostInitialize and RemoveEntity both walk this list, so a message added here is subscribed and
// unsubscribed alike. The two property messages are handled without being listed.
constexpr uint32_t kSubscriptions[] = {kMsgRestock, kMsgItem, kMsgReroll, kMsgLevelStart};
constexpr const char* kDeskPath = "sketch.kid.frontdesk";
constexpr const char* kEndPath = "sketch.kid.frontdesk.kid";
constexpr float kWait = 1.0f;

// Compares text, not addresses, and accepts null for the first name, as when a state has no
// predecessor. The second must not be null.
bool Is(const char* a, const char* b) { return a != nullptr && std::strcmp(a, b) == 0; }
}  // namespace KyShopKidLocal

// Idles for a second, then greets.
class KyShopKidComponent::StateEnter : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        m_timer = 0.0f;
        m_kid->PlayAnim("deskidle");
    }
    void Tick(float dt) override
    {
        m_timer += dt;
        // The comparison is strict: with ticks of 0.25 the fourth reaches exactly 1.0 and still
        // waits, and the fifth moves on.
        if (m_timer > KyShopKidLocal::kWait)
            m_kid->ChangeState(kStateHello);
    }
};

// Plays one animation, then goes back to idling.
class KyShopKidOneShotState : public KyShopKidComponent::StateBase
{
public:
    KyShopKidOneShotState(KyShopKidComponent* kid, const char* label) : StateBase(kid), m_label(label) {}
    void OnEnter(const char*) override { m_kid->PlayAnim(m_label); }
    void Tick(float) override
    {
        // If the clip cannot be found, IsAnimFinished stays false and the state does not end by
        // itself.
        if (m_kid->IsAnimFinished())
            m_kid->ChangeState(KyShopKidComponent::kStateIdle);
    }

private:
    // Held as a pointer without a copy, so the text must outlive the state; the subclasses here
    // pass string literals.
    const char* m_label;
};

class KyShopKidComponent::StateHello : public KyShopKidOneShotState
{
public:
    explicit StateHello(KyShopKidComponent* kid) : KyShopKidOneShotState(kid, "deskhello") {}
};
class KyShopKidComponent::StatePurchase : public KyShopKidOneShotState
{
public:
    explicit StatePurchase(KyShopKidComponent* kid) : KyShopKidOneShotState(kid, "deskpurchase") {}
};
class KyShopKidComponent::StateReroll : public KyShopKidOneShotState
{
public:
    explicit StateReroll(KyShopKidComponent* kid) : KyShopKidOneShotState(kid, "deskrestock") {}
};

// Looks towards the side where most player characters stand.
class KyShopKidComponent::StateIdle : public StateBase
{
public:
    using StateBase::StateBase;
    // Picks the pose that follows on from the previous state: looking right after the greeting,
    // left after a purchase or reroll. These cases skip the centre pose and its turn.
    void OnEnter(const char* previous) override
    {
        if (KyShopKidLocal::Is(previous, kStateHello))
            Play("desklookrightidle", kLookingRight);
        else if (KyShopKidLocal::Is(previous, kStatePurchase) || KyShopKidLocal::Is(previous, kStateReroll))
            Play("desklookleftidle", kLookingLeft);
        else
            Play("deskidle", kCentre);
    }
    void Tick(float dt) override
    {
        m_timer += dt;
        const bool waited = m_timer > KyShopKidLocal::kWait;
        switch (m_phase)
        {
        case kCentre:
            if (waited)
            {
                // A tie, or no players at all, gives 0 and therefore turns right. The centre phase
                // is not entered again until the state itself is re-entered.
                if (m_kid->GetPlayerSide() == -1)
                    Play("deskturnleft", kTurningLeft);
                else
                    Play("deskturnright", kTurningRight);
            }
            break;
        case kTurningLeft:
            if (m_kid->IsAnimFinished())
                Play("desklookleftidle", kLookingLeft);
            break;
        case kLookingLeft:
            // Turns away just when the other side has a clear majority, so a tie keeps the present
            // pose. The timer restarts with each pose, which makes each look last more than a
            // second and stops quick flipping.
            if (waited && m_kid->GetPlayerSide() == 1)
                Play("deskturnright", kTurningRight);
            break;
        case kTurningRight:
            if (m_kid->IsAnimFinished())
                Play("desklookrightidle", kLookingRight);
            break;
        case kLookingRight:
            if (waited && m_kid->GetPlayerSide() == -1)
                Play("deskturnleft", kTurningLeft);
            break;
        default:
            break;
        }
    }
    int32_t GetPhase() const { return m_phase; }

private:
    enum Phase : int32_t
    {
        kCentre = 0,
        kTurningLeft = 1,
        kLookingLeft = 2,
        kTurningRight = 3,
        kLookingRight = 4,
    };
    // Changes animation, phase and timer together. Setting the phase alone would leave the timer
    // running and let the next pose end too early.
    void Play(const char* label, Phase next)
    {
        m_kid->PlayAnim(label);
        m_phase = next;
        m_timer = 0.0f;
    }
    int32_t m_phase = kCentre;
};

KY_DEFINE_TYPE_RECORD(KyShopKidComponent, KyComponentBase::GetStaticType())

KyShopKidComponent::KyShopKidComponent(int32_t priority)
    : KyComponentBase(priority), m_states(std::make_unique<KyStateStack>())
{
}

KyShopKidComponent::~KyShopKidComponent() { m_states->Shutdown(); }

const char* KyShopKidComponent::GetStateName() const { return m_states->GetTopStateName(); }

KyComponentBase* KyShopKidComponent::Create() { return new (std::nothrow) KyShopKidComponent(); }

KyComponentBase* KyShopKidComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

bool KyShopKidComponent::WriteXml(tinyxml2::XMLElement* element)
{
    tinyxml2::XMLElement* own = KySerialize::AddNamedChild(element, kTypeName);
    if (own == nullptr)
        return false;
    KyComponentBase::WriteXml(own);
    return true;
}

void KyShopKidComponent::SetFollower(KyDisplayNodeObject* node) { m_follower = node; }

void KyShopKidComponent::ChangeState(const char* name) { m_states->ChangeState(name); }

// Restarts three nested levels: the outer clip, the desk at the wanted label, and the clip inside
// the desk. The innermost restart matters most, because IsAnimFinished watches that clip and could
// otherwise find it still on the last frame of the previous animation.
void KyShopKidComponent::PlayAnim(const char* label)
{
    KyMovieClipRef kid = m_root.GetChild("sketch").GetChild("kid");
    kid.GotoAndPlay(1);
    KyMovieClipRef desk = kid.GetChild("frontdesk");
    desk.GotoAndPlayLabel(label);
    desk.GetChild("kid").GotoAndPlay(1);
}

bool KyShopKidComponent::IsAnimFinished() const
{
    KyMovieClipRef end = m_root.FindByPath(KyShopKidLocal::kEndPath);
    // A missing clip counts as unfinished.
    return end.IsValid() && end.GetCurrentFrame() == end.GetTotalFrames();
}

int32_t KyShopKidComponent::GetPlayerSide() const
{
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    int32_t left = 0;
    int32_t right = 0;
    for (int32_t i = 0; i < players.count; ++i)
    {
        KyEntity* player = players.handles[i].Get();
        if (player == nullptr)
            continue;
        // Measured against the desk position from the latest Tick. A player exactly on the line
        // counts as right: with the desk at 100 and players at 80, 90 and 100, left wins 2 to 1
        // and the result is -1.
        if (player->GetWorldPosition().x < m_deskX)
            ++left;
        else
            ++right;
    }
    return left > right ? -1 : right > left ? 1 : 0;
}

void KyShopKidComponent::PostInitialize()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        for (uint32_t id : KyShopKidLocal::kSubscriptions)
            entities->SubscribeToMsg(GetEntityHandle(), id);
    m_states->AddState(kStateEnter, new StateEnter(this));
    m_states->AddState(kStateIdle, new StateIdle(this));
    m_states->AddState(kStateHello, new StateHello(this));
    m_states->AddState(kStatePurchase, new StatePurchase(this));
    m_states->AddState(kStateReroll, new StateReroll(this));
    KyEntity* entity = GetEntity();
    KyGraphicComponent* graphic = entity != nullptr ? entity->GetComponent<KyGraphicComponent>() : nullptr;
    KyMovieClipObject* clip = graphic != nullptr ? graphic->GetClip() : nullptr;
    // Has to come before the first ChangeState, because the enter state plays its animation
    // through m_root.
    m_root = clip != nullptr ? KyMovieClipRef(clip->GetClip(), clip) : KyMovieClipRef();
    m_states->ChangeState(kStateEnter);
    // Updates once with no time passed, so the enter state's waiting time is not shortened.
    m_states->Update(0.0f);
}

void KyShopKidComponent::RemoveEntity()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        for (uint32_t id : KyShopKidLocal::kSubscriptions)
            entities->UnSubscribeToMsg(GetEntityHandle(), id);
    // The states hold a pointer back to this component, so they are taken off the stack here along
    // with the clip reference and follower.
    for (const char* name : {kStateEnter, kStateIdle, kStateHello, kStatePurchase, kStateReroll})
        m_states->RemoveState(name);
    m_root = KyMovieClipRef();
    m_follower = nullptr;
    KyComponentBase::RemoveEntity();
}

void KyShopKidComponent::Tick(float dt)
{
    // Reset on each tick, so a desk that cannot be found reads as position 0, 0 and not as its
    // last known place. The follower is then moved there too.
    m_deskX = 0.0f;
    m_deskY = 0.0f;
    KyMovieClipRef desk = m_root.FindByPath(KyShopKidLocal::kDeskPath);
    if (desk.IsValid())
    {
        Math::KyVector3 at;
        desk.GetWorldPosition(at);
        m_deskX = at.x;
        m_deskY = at.y;
    }
    if (KyDisplayNodeObject* follower = m_follower.Get())
        follower->SetPosition(m_deskX, m_deskY);
    // Comes last so the states compare the players with this tick's desk position.
    m_states->Update(dt);
}

int32_t KyShopKidComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    // Acknowledged without any effect; no property is read or written.
    if (id == KyShopKidLocal::kMsgSetProperty || id == KyShopKidLocal::kMsgGetProperty ||
        id == KyShopKidLocal::kMsgLevelStart)
        return kMsgResultHandled;
    const bool idle = KyShopKidLocal::Is(m_states->GetTopStateName(), kStateIdle);
    if (id == KyShopKidLocal::kMsgItem || id == KyShopKidLocal::kMsgRestock)
    {
        // A purchase during the greeting or another one-shot animation is acknowledged but not
        // queued, so it plays nothing later.
        if (idle)
            m_states->ChangeState(kStatePurchase);
        return kMsgResultHandled;
    }
    if (id == KyShopKidLocal::kMsgReroll)
    {
        if (idle)
            m_states->ChangeState(kStateReroll);
        return kMsgResultHandled;
    }
    // Other messages are not passed on to the base class.
    return kMsgResultNotHandled;
}
