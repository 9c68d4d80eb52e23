// The main road of entity requests between two games as separate processes
// on 127.0.0.1: the joiner's damage reaches the host's entity and is applied
// there, the host's entity events reach the joiner's copy, and a projectile
// the joiner fires is built on the host, which names its id, so that both
// copies end with the same one. The test program runs itself as each machine.
#include <cmath>
#include <string>

#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "game/online/KyProjectileShotInfo.h"
#include "game/data/KyGameSessionIdRegistry.h"
#include "game/online/KyGameSessionManager.h"
#include "game/online/KyGameSessionReplicationManager.h"
#include "game/online/KyGameUser.h"
#include "tests/game/online/KySessionProcessSupport.h"

namespace
{
// Each child process runs one callback per frame that polls for the next expected effect and
// writes a labelled line such as DAMAGED or SHOT to its result file; the parent test then judges
// the exit codes and compares those lines as text. The entity table and id range come first, then
// the session, then the replication with its creator callbacks, since each step uses the one
// before. EventsProcessState collects what the creator callbacks build, and the frame callback
// reads it from there.
constexpr int kEventsProcessMaxFrames = 3000;
constexpr int32_t kEventsProcessHostEntity = 5001;
constexpr int32_t kEventsProcessJoinerEntity = 5002;

// Keeps the damage its entity takes.
class EventsProcessTarget : public KyComponentBase
{
public:
    EventsProcessTarget() : KyComponentBase(0) {}
    const char* GetTypeName() const override { return "EventsProcessTarget"; }
    // Adds up the damage but still answers "not handled", so the component only observes. The cast
    // yields null for an argument of another type, which then adds nothing.
    int32_t HandleMessage(KyEntityMessage& message) override
    {
        if (message.GetId() == KyHash::Compute("DamageApplyDamageFromRemotePeer"))
            if (const auto* const* hit = message.Argument().Cast<const KyDamageMessage::tApplyDamageInfo*>())
                damage += (*hit)->damage;
        return kMsgResultNotHandled;
    }
    float damage = 0.0f;
};

struct EventsProcessState
{
    // Counts only shots whose checked fields all arrived intact. An altered shot is still built
    // and listed in projectiles, but the host then never writes its SHOT line.
    int shots = 0;
    std::vector<KyEntityHandle> projectiles;
    // Serves both as the replication's creator callback and as a direct call from the host with a
    // null context, so it must not use the context. If the id cannot be taken, the new entity is
    // destroyed and null returned.
    static KyEntity* Create(void*, int32_t networkId, const KyEntityCreationData&, const KyNetPeerId*)
    {
        auto* entity = new KyEntity();
        if (!KyEntityMgr::GetInstance()->SetEntityNetworkIdInRange("DynamicEntities", entity, networkId))
        {
            entity->Destroy();
            return nullptr;
        }
        entity->SetAutoSyncPosition(false);
        entity->AddComponent(new EventsProcessTarget());
        return entity;
    }
    // Builds the copy without giving it a network id; the frame callback waits until one has been
    // assigned.
    static KyEntity* CreateProjectile(void* context, const KyProjectileUtil::tShotInfo& shot)
    {
        auto* state = static_cast<EventsProcessState*>(context);
        // The joiner's grenade, acting for the host's copy of its shooter.
        const KyEntity* owner = shot.owner.Get();
        // Exact comparison of floats works here because 1.25 and 4.5 have exact binary forms.
        if (shot.position.x == 1.25f && shot.shotKind == 3 && shot.damage == 4.5f && owner != nullptr &&
            owner->GetNetworkId() == kEventsProcessJoinerEntity)
            ++state->shots;
        auto* entity = new KyEntity();
        state->projectiles.push_back(entity->GetHandle());
        return entity;
    }
};

// Looked up afresh each frame instead of keeping a pointer, so an entity that is not there yet, or
// no longer alive, reads as null.
KyEntity* EventsProcessEntity(int32_t networkId)
{
    KyEntity* entity = KyEntityHandle::FromNetworkId(networkId).Get();
    return entity != nullptr && entity->IsAlive() ? entity : nullptr;
}

int RunEventsProcessChild(bool host, const std::string& resultPath)
{
    std::ofstream result(resultPath);
    KyEntityMgr* entities = KyEntityMgr::GetInstance();
    entities->InitializeEntityTable(4096);
    entities->AddNetworkIdRange("DynamicEntities", 5001, 10000);
    int exitCode = 4;
    {
        KySessionProcessGame machine(host, result);
        // Every seated user plays at once: no profiles here.
        machine.SetEveryoneUnheld(true);
        KyGameSessionIdRegistry registry;
        registry.RegisterU8Id(2, 1, "crate");
        EventsProcessState seen;
        KyGameSessionReplicationManager* replication = nullptr;
        // The replication pointer is null until this callback runs, and the frame callback uses it
        // without a check.
        machine.OnStarted([&] {
            replication = machine.UseReplication(entities, &registry, &EventsProcessState::Create, &seen);
            replication->SetProjectileCreator(&EventsProcessState::CreateProjectile, &seen);
        });
        machine.EveryFrame([&] { entities->ReleasePendingEntities(); });

        int together = 0, afterDone = 0;
        // Both roles share these flags with different meanings: damaged and fired mean "arrived"
        // on the host and "sent" on the joiner.
        bool made = false, damaged = false, fired = false, evented = false, named = false;
        KyEntityHandle projectile;
        exitCode = machine.Run(kEventsProcessMaxFrames, [&](int, KyGameUser& local) {
            ++together;
            replication->SetReplicationActive(true);
            KyEntity* hostEntity = EventsProcessEntity(kEventsProcessHostEntity);
            KyEntity* joinerEntity = EventsProcessEntity(kEventsProcessJoinerEntity);
            if (host)
            {
                const KyGameUserBase* joiner = machine.Users().GetRemoteGameUser(0);
                // The joiner's peer id is needed as the owner of the second entity, so creation
                // waits for it as well as for 100 shared frames.
                if (!made && together >= 100 && joiner->GetPeerId() != nullptr)
                {
                    // One entity of each machine.
                    for (const int32_t id : {kEventsProcessHostEntity, kEventsProcessJoinerEntity})
                    {
                        KyEntityCreationData data(kCreationGenericEntity);
                        KyEntity* entity = EventsProcessState::Create(nullptr, id, data, nullptr);
                        data.GetGeneric()->templateName = "crate";
                        replication->AddReplicatedEntity(
                            entity->GetHandle(), data,
                            id == kEventsProcessHostEntity ? local.GetPeerId() : joiner->GetPeerId());
                    }
                    made = true;
                    result << "CREATED\n";
                }
                // Repeated because an event for an entity the receiver has no record of is not
                // stored. With the entities made at frame 100, the first event leaves at 120, the
                // next at 150.
                if (hostEntity != nullptr && together % 30 == 0)
                {
                    KyEntityNetworkEvent event;
                    event.networkId = kEventsProcessHostEntity;
                    event.networkFrame = replication->GetNetworkFrame();
                    // The joiner asks for kind 4 and checks the length and second payload byte, so
                    // these values must change together.
                    event.kind = 4;
                    event.length = 2;
                    event.payload[0] = 'h';
                    event.payload[1] = 'i';
                    replication->SendEntityNetworkEvent(event);
                }
                const auto* target = hostEntity != nullptr ? hostEntity->GetComponent<EventsProcessTarget>() : nullptr;
                if (!damaged && target != nullptr && target->damage > 0.0f)
                {
                    damaged = true;
                    result << "DAMAGED " << target->damage << "\n";
                }
                const KyEntity* shot = !seen.projectiles.empty() ? seen.projectiles[0].Get() : nullptr;
                if (!fired && seen.shots > 0 && shot != nullptr && shot->GetNetworkId() != KyEntityHandle::kNoNetworkId)
                {
                    fired = true;
                    result << "SHOT " << shot->GetNetworkId() << "\n";
                }
                return false;
            }
            // The joiner: once both copies exist and its own is its own.
            if (hostEntity == nullptr || joinerEntity == nullptr ||
                joinerEntity->GetAuthorityState() != kEntityAuthorityLocal)
                return false;
            if (!damaged)
            {
                KyDamageMessage::tApplyDamageInfo hit;
                // The attacker is the joiner's own entity: a client's hit is accepted only when it
                // owns the attacker it names.
                hit.attacker = joinerEntity->GetHandle();
                hit.victim = hostEntity->GetHandle();
                hit.damage = 12.5f;
                replication->SendRemoteDamage(hit);
                damaged = true;
            }
            if (!fired)
            {
                auto* shot = new KyEntity();
                projectile = shot->GetHandle();
                KyProjectileUtil::tShotInfo description;
                // The x position, shot kind and damage must equal those tested in
                // CreateProjectile.
                description.position = Math::KyVector2(1.25f, -2.0f);
                description.owner = description.reporter = joinerEntity->GetHandle();
                description.shotKind = 3;
                description.damage = 4.5f;
                // Registered before sending, because the shot carries the key by which the host's
                // id later finds this entity.
                description.spawnKey = replication->RegisterRemoteProjectile(projectile);
                replication->SendRemoteProjectile(description);
                fired = true;
                result << "FIRED " << description.spawnKey << "\n";
            }
            const KyEntityNetworkEvent* events[8] = {};
            // Asks for the whole frame range on every frame, since stored events are pruned soon
            // after their playback. The count is tested first, so events[0] is read only when it
            // was filled.
            if (!evented &&
                replication->GetEntityEvents(hostEntity->GetHandle(), 0, 0xFFFFFFFFu, 4, events, 8) > 0 &&
                events[0]->length == 2 && events[0]->payload[1] == 'i')
            {
                evented = true;
                result << "EVENT\n";
            }
            const KyEntity* shot = projectile.Get();
            if (!named && shot != nullptr && shot->GetNetworkId() != KyEntityHandle::kNoNetworkId)
            {
                named = true;
                result << "PROJECTILE " << shot->GetNetworkId() << "\n";
            }
            // Counts only once both results are in, then stays 60 frames so the host can still
            // write its own lines before the joiner leaves.
            if (evented && named && ++afterDone == 60)
            {
                return machine.Leave();
            }
            return false;
        });
    }
    // The block above has ended, so the session and replication are gone before the entity manager
    // they use.
    KyEntityMgr::DestroyInstance();
    result << "EXIT " << exitCode << "\n";
    result.close();
    return exitCode;
}

// Returns the rest of the line after the first "label ", or an empty string: "SHOT 5003\n" with
// SHOT gives "5003". A bare word such as EVENT has no space after it and cannot be found this way.
std::string EventsProcessValueAfter(const std::string& text, const std::string& label)
{
    const size_t at = text.find(label + " ");
    if (at == std::string::npos)
        return "";
    const size_t start = at + label.size() + 1;
    return text.substr(start, text.find('\n', start) - start);
}
}  // namespace

TEST(KyGameSessionReplicationEventsProcessChild, Run)
{
    // In an ordinary run of all tests this is no child process, so the test skips itself.
    if (!KySessionProcessRunAsChild(&RunEventsProcessChild))
        GTEST_SKIP() << "runs only as a child of KyGameSessionReplicationEventsProcess.RequestsAcrossTwoMachines";
}

TEST(KyGameSessionReplicationEventsProcess, RequestsAcrossTwoMachines)
{
    int codes[2];
    std::string results[2];
    // The name must match the suite and test above. Index 0 is the host, index 1 the joiner.
    KySessionProcessRunPair("KyGameSessionReplicationEventsProcessChild.Run", codes, results);
    EXPECT_EQ(codes[0], 0) << "host:\n" << results[0];
    EXPECT_EQ(codes[1], 0) << "joiner:\n" << results[1];
    const std::string& host = results[0];
    const std::string& joiner = results[1];
    EXPECT_EQ(EventsProcessValueAfter(host, "DAMAGED"), "12.5") << host;
    EXPECT_NE(joiner.find("EVENT\n"), std::string::npos) << joiner;
    // The joiner's key carries its session player index + 1 in the top byte,
    // and both copies of the projectile have the id the host chose.
    const std::string key = EventsProcessValueAfter(joiner, "FIRED");
    ASSERT_FALSE(key.empty()) << joiner;
    // Player index 1 with counter 0 gives 2 << 24 = 33554432, which shifts back to 2.
    EXPECT_GE(std::stoul(key) >> 24, 1u);
    // Without this check, two missing lines would compare equal as empty strings.
    ASSERT_FALSE(EventsProcessValueAfter(host, "SHOT").empty()) << host;
    EXPECT_EQ(EventsProcessValueAfter(host, "SHOT"), EventsProcessValueAfter(joiner, "PROJECTILE"))
        << host << joiner;
}
