// Replication between two games as separate processes on 127.0.0.1: an
// entity made on the host appears on the joiner, follows the host's
// snapshots a playback delay behind, passes to the joiner at the frame the
// host grants, and its removal by the joiner destroys it once on each
// machine. The test program runs itself as each machine.
#include <cmath>
#include <string>

#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/data/KyGameSessionIdRegistry.h"
#include "game/online/KyGameSessionReplicationManager.h"
#include "game/online/KyGameUser.h"
#include "tests/game/online/KySessionProcessSupport.h"

namespace
{
constexpr int kReplicationProcessMaxFrames = 4000;
// The first id of the range both children register under "DynamicEntities", so the same number
// finds the entity on either machine.
constexpr int32_t kReplicationProcessId = 5001;
// Being a power of two, 0.25 lets a position be turned back into its frame without rounding while
// the frame count stays below 2^24: frame 130 gives x 32.5, and 32.5 / 0.25 is 130 again.
constexpr float kReplicationProcessSpeed = 0.25f;  // x per network frame of the moving machine

// What one machine saw of the replicated entity.
struct ReplicationProcessState
{
    // Counts calls of Create only. The host makes its entity with new and so ends at 0, while the
    // joiner, which gets its entity through the callback, must end at 1.
    int created = 0;
    int removed = 0;
    static KyEntity* Create(void* context, int32_t networkId, const KyEntityCreationData&, const KyNetPeerId*)
    {
        auto* entity = new KyEntity();
        // An entity that cannot take the id is destroyed and not counted, so the joiner's result
        // then lacks the "created 1" the parent test looks for.
        if (!KyEntityMgr::GetInstance()->SetEntityNetworkIdInRange("DynamicEntities", entity, networkId))
        {
            entity->Destroy();
            return nullptr;
        }
        ++static_cast<ReplicationProcessState*>(context)->created;
        return entity;
    }
    static void Removed(void* context, KyEntity* entity)
    {
        // The listener sits on the entity manager rather than on one entity, so removals of other
        // ids are filtered out here.
        if (entity->GetNetworkId() == kReplicationProcessId)
            ++static_cast<ReplicationProcessState*>(context)->removed;
    }
};

// Looks the entity up afresh on each call instead of keeping a pointer. Null means it has not
// arrived yet or is no longer alive, and callers tell the two apart by their own flags.
KyEntity* ReplicationProcessEntity()
{
    KyEntity* entity = KyEntityHandle::FromNetworkId(kReplicationProcessId).Get();
    return entity != nullptr && entity->IsAlive() ? entity : nullptr;
}

int RunReplicationProcessChild(bool host, const std::string& resultPath)
{
    std::ofstream result(resultPath);
    KyEntityMgr* entities = KyEntityMgr::GetInstance();
    entities->InitializeEntityTable(4096);
    entities->AddNetworkIdRange("DynamicEntities", 5001, 10000);
    int exitCode = 4;
    {
        // The enclosing block ends the machine before DestroyInstance below, so its destructor
        // runs while the entity manager given to UseReplication still exists.
        KySessionProcessGame machine(host, result);
        // Joining users wait on hold for their profiles elsewhere; here every
        // seated user plays at once.
        machine.SetEveryoneUnheld(true);
        KyGameSessionIdRegistry registry;
        // Both children register the same entry, and "crate" is the template name the host later
        // puts in the creation data.
        registry.RegisterU8Id(2, 1, "crate");
        ReplicationProcessState seen;
        KyGameSessionReplicationManager* replication = nullptr;
        // The replication pointer is null until this callback has run. The other callbacks capture
        // it by reference and so see the value set here.
        machine.OnStarted([&] {
            replication = machine.UseReplication(entities, &registry, &ReplicationProcessState::Create, &seen);
            entities->AddRemovalListener(&seen, &ReplicationProcessState::Removed);
        });
        // The machine with authority moves the entity with its network frame.
        machine.BeforeSession([&] {
            // Both machines install this callback, and the authority state picks the one that
            // writes: the host at first, the joiner after the handover. At network frame 400 the
            // entity stands at x 100.
            KyEntity* entity = ReplicationProcessEntity();
            if (entity != nullptr && entity->GetAuthorityState() == kEntityAuthorityLocal)
                entity->SetPosition(float(replication->GetNetworkFrame()) * kReplicationProcessSpeed, 0.0f);
        });
        machine.EveryFrame([&] { entities->ReleasePendingEntities(); });

        // These locals outlive the single frame because the callback captures them by reference.
        // Together they form the script's state, and each flag keeps its step from being repeated.
        int together = 0, moves = 0, ownedFrames = 0, afterRemoval = 0;
        bool made = false, requested = false, handed = false, owner = false, destroyed = false;
        // Cleared by a position from a frame that playback has not reached: x 32.5 belongs to
        // frame 130, so seeing it at playback frame 129 makes this false. It is judged only before
        // the joiner owns the entity, since its own moves follow the network frame and not the
        // playback frame.
        bool behind = true;
        // NAN marks that no position was seen yet. It differs from every x, so the isnan test
        // below is what keeps the first sighting from counting as a move.
        float lastX = NAN;
        exitCode = machine.Run(kReplicationProcessMaxFrames, [&](int, KyGameUser& local) {
            ++together;
            replication->SetReplicationActive(true);
            KyEntity* entity = ReplicationProcessEntity();
            if (host)
            {
                if (!made && together == 100)
                {
                    auto* made_entity = new KyEntity();
                    // The id has to be set for ReplicationProcessEntity to find this entity in
                    // later frames.
                    entities->SetEntityNetworkIdInRange("DynamicEntities", made_entity, kReplicationProcessId);
                    KyEntityCreationData data(kCreationGenericEntity);
                    data.GetGeneric()->templateName = "crate";
                    replication->AddReplicatedEntity(made_entity->GetHandle(), data, local.GetPeerId());
                    made = true;
                    result << "CREATED\n";
                }
                // Remote authority on an entity the host made itself means the joiner has taken
                // over. The frame written here is later compared with the frame of the request.
                if (made && !handed && entity != nullptr && entity->GetAuthorityState() == kEntityAuthorityRemote)
                {
                    handed = true;
                    result << "HANDED " << replication->GetPlaybackFrame() << "\n";
                }
                return false;
            }
            // The joiner.
            if (entity == nullptr)
            {
                // A missing entity is normal before the joiner owns it and after it destroyed it.
                // In between it counts as lost, and the parent test fails on that word.
                if (owner && !destroyed)
                    result << "LOST\n";
                // The joiner stays for 120 more frames before it leaves, which gives the removal
                // time to reach the host, whose own removal count is checked too.
                if (destroyed && ++afterRemoval == 120)
                {
                    return machine.Leave();
                }
                return false;
            }
            const float x = entity->GetPosition().x;
            if (!owner && x != lastX && !std::isnan(lastX))
            {
                ++moves;
                // A snapshot is applied once the playback frame reached its stamp.
                if (x / kReplicationProcessSpeed > float(replication->GetPlaybackFrame()))
                    behind = false;
            }
            lastX = x;
            // Forty moves come first, so that the check against the playback frame rests on a run
            // of snapshots. A request that returns false is tried again in the next frame and
            // writes both lines again; the parent reads the first of them.
            if (!requested && moves >= 40)
            {
                result << "MOVES " << moves << " behind " << behind << " delay " << replication->GetPlaybackDelay()
                       << "\n";
                result << "REQUESTED " << replication->GetNetworkFrame() << "\n";
                requested = replication->RequestAuthorityChange(entity->GetHandle());
            }
            if (requested && !owner && entity->GetAuthorityState() == kEntityAuthorityLocal)
            {
                owner = true;
                result << "OWNER " << replication->GetPlaybackFrame() << "\n";
            }
            // For 60 frames the joiner moves the entity as its owner before destroying it. From
            // the next frame the lookup yields null and the branch above takes over.
            if (owner && ++ownedFrames == 60)
            {
                entity->Destroy();
                destroyed = true;
                result << "DESTROYED\n";
            }
            return false;
        });
        // The parent test matches this wording literally, so a change here needs the same change
        // there.
        result << "created " << seen.created << " removed " << seen.removed << "\n";
        // The listener was added in the same callback that set replication, so a null pointer
        // means there is none to remove. It must go before the state it points to ends with this
        // block.
        if (replication != nullptr)
            entities->RemoveRemovalListener(&seen, &ReplicationProcessState::Removed);
    }
    KyEntityMgr::DestroyInstance();
    result << "EXIT " << exitCode << "\n";
    result.close();
    return exitCode;
}

// Reads the number after the first occurrence of the label, up to the first character that is no
// digit: "REQUESTED 412" followed by a line break gives 412. A missing label gives 0.
uint32_t ReplicationProcessNumberAfter(const std::string& text, const std::string& label)
{
    const size_t at = text.find(label + " ");
    return at == std::string::npos ? 0 : uint32_t(std::stoul(text.substr(at + label.size() + 1)));
}
}  // namespace

// Runs one machine when the parent test starts this program as a child.
TEST(KyGameSessionReplicationProcessChild, Run)
{
    // In an ordinary run of the whole test program this is no child, and the test is skipped.
    if (!KySessionProcessRunAsChild(&RunReplicationProcessChild))
        GTEST_SKIP() << "runs only as a child of KyGameSessionReplicationProcess.EntityAcrossTwoMachines";
}

TEST(KyGameSessionReplicationProcess, EntityAcrossTwoMachines)
{
    // Index 0 is the host and index 1 the joiner, in both arrays.
    int codes[2];
    std::string results[2];
    KySessionProcessRunPair("KyGameSessionReplicationProcessChild.Run", codes, results);
    EXPECT_EQ(codes[0], 0) << "host:\n" << results[0];
    EXPECT_EQ(codes[1], 0) << "joiner:\n" << results[1];
    const std::string& host = results[0];
    const std::string& joiner = results[1];
    EXPECT_NE(host.find("CREATED\n"), std::string::npos) << host;
    // The flag is a bool streamed without boolalpha, so true is written as 1.
    EXPECT_NE(joiner.find("behind 1"), std::string::npos) << joiner;
    EXPECT_EQ(joiner.find("LOST"), std::string::npos) << joiner;
    // Authority moved on both machines at or after the frame of the request,
    // which the host granted.
    const uint32_t asked = ReplicationProcessNumberAfter(joiner, "REQUESTED");
    // Without these two checks a missing label would reach the comparisons below as frame 0.
    ASSERT_NE(host.find("HANDED"), std::string::npos) << host;
    ASSERT_NE(joiner.find("OWNER"), std::string::npos) << joiner;
    EXPECT_GE(ReplicationProcessNumberAfter(host, "HANDED"), asked);
    EXPECT_GE(ReplicationProcessNumberAfter(joiner, "OWNER"), asked);
    EXPECT_NE(joiner.find("DESTROYED\n"), std::string::npos) << joiner;
    EXPECT_NE(joiner.find("created 1 removed 1"), std::string::npos) << joiner;
    EXPECT_NE(host.find("created 0 removed 1"), std::string::npos) << host;
    EXPECT_NE(host.find("JOINER LEFT"), std::string::npos) << host;
}
