// The profile between machines: SendProfile of a full profile (profile and
// preferences text, compression, bytes handed to the session) and the
// receipt of that message (uncompressing, splitting, checking the text in a
// record of its own, loading it), beside the bare XML write of the profile.
#include <benchmark/benchmark.h>

#include <vector>

#include "KyBenchRatio.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/profile/KyGameUserProfileSession_local.h"
#include "net/KyLargeTextMessage.h"

namespace
{
// Keeps the last message it was asked to send.
class ProfileMessageBenchSession : public KyGameSessionManagerBase
{
public:
    // Constant answer: no network stands behind this class, so a sender that asks finds the
    // session active on every pass.
    bool IsNetworkSessionActive() const override { return true; }
    // Ignores the player and the size argument: the length comes from the message itself through
    // ReadSize, so the bytes must begin with a header that function can read. Reporting success
    // makes each send count as delivered.
    bool BroadcastMessage(IKyNetPlayer*, const void* message, uint32_t) override
    {
        const auto* bytes = static_cast<const uint8_t*>(message);
        // assign replaces the previous message, so repeated sends don't pile up and m_last.size()
        // is the length of one message.
        m_last.assign(bytes, bytes + KyGameSessionMessageDefs::ReadSize(bytes));
        return true;
    }
    std::vector<uint8_t> m_last;
};

// A local user whose profile holds 200 pickups, 40 hats and 200 picked-up
// items, and a second user to receive it.
struct ProfileMessageBenchWorld
{
    // The users must exist before their profile pointers are set, so CreateUsers comes first. User
    // 0 gets the filled profile and user 1 an empty but valid one for the loads to write into.
    ProfileMessageBenchWorld()
    {
        m_users.CreateUsers(KyGameUserManager::kMaxUsers, &KyGameUserManager::CreateUser);
        m_profile.SetValid(true);
        m_profile.m_uuid.Create();
        for (int32_t i = 0; i < 200; ++i)
        {
            KyLootPickupItemData data;
            data.uuid.Create();
            KyInventoryItem item;
            item.InitPickupItem(data, 0);
            // The id is drawn from the inventory that will hold the item, and stamped before the
            // add, since AddItemToInventory is handed the finished item.
            item.SetUniqueId(int32_t(m_profile.GetInventory().NextItemId()));
            KyInventoryUtils::AddItemToInventory(item, m_profile.GetInventory());
            // The uuid of the pickup just added is marked too, so the 200 picked-up entries name
            // the same items as the 200 pickups.
            m_profile.SetPickedUpItem(data.uuid, true);
        }
        for (uint32_t hat = 1; hat <= 40; ++hat)
        {
            KyInventoryItem item;
            item.InitHat(KyInventoryItem::kHat, hat);
            item.SetUniqueId(int32_t(m_profile.GetInventory().NextItemId()));
            KyInventoryUtils::AddItemToInventory(item, m_profile.GetInventory());
        }
        // The users only borrow these profiles: both are members of this struct, which is why the
        // destructor takes the pointers back.
        m_users.GetLocalGameUserIncludingOnHold(0)->m_profile = &m_profile;
        m_copy.SetValid(true);
        m_users.GetLocalGameUserIncludingOnHold(1)->m_profile = &m_copy;
    }
    ~ProfileMessageBenchWorld()
    {
        // The pointers are cleared while the users can still be looked up; after ReleaseUsers the
        // lookup would have no user to return. No user is thus released while still pointing at a
        // member of this struct.
        m_users.GetLocalGameUserIncludingOnHold(0)->m_profile = nullptr;
        m_users.GetLocalGameUserIncludingOnHold(1)->m_profile = nullptr;
        m_users.ReleaseUsers();
        // A static call: the scratch memory belongs to the class, so it would otherwise outlive
        // this world and carry over into the next benchmark.
        KyLargeTextMessage::ReleaseScratch();
    }

    KyGameUserManager m_users;
    KyGameUserProfile m_profile;
    KyGameUserProfile m_copy;
    KyGamePreferencesManager m_preferences;
    ProfileMessageBenchSession m_session;
};

// Reference: the profile's XML text alone.
void BM_ProfileXmlWrite(benchmark::State& state)
{
    // Built before the clock, so filling the profile is not timed.
    ProfileMessageBenchWorld world;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        KyStringFixed<0> text;
        KyGameUserProfile::SaveToString(text, &world.m_profile, 0, 2);
        benchmark::DoNotOptimize(text.CStr());
    }
    // The other two benchmarks compare themselves with this "xml" entry, so this one has to be
    // registered, and run, ahead of them.
    KyBenchRatio::RecordReference("xml", state, clock);
}
BENCHMARK(BM_ProfileXmlWrite)->Unit(benchmark::kMicrosecond);

void BM_SendProfile(benchmark::State& state)
{
    ProfileMessageBenchWorld world;
    KyGameUser* user = world.m_users.GetLocalGameUserIncludingOnHold(0);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            KyGameUserProfileUtils::SendProfile(&world.m_session, &world.m_preferences, user, nullptr));
    // Read after the loop: the size of the last message alone, not a sum over the passes.
    state.counters["bytes_sent"] = double(world.m_session.m_last.size());
    KyBenchRatio::ReportRatio("xml", state, clock);
}
BENCHMARK(BM_SendProfile)->Unit(benchmark::kMicrosecond);

// One message is sent before the clock starts, then the same bytes are handled on every pass. The
// sender is user 1, so loading goes to m_copy and the source profile stays out of it.
void BM_ReceiveProfile(benchmark::State& state)
{
    ProfileMessageBenchWorld world;
    KyGameUserProfileUtils::SendProfile(&world.m_session, &world.m_preferences,
                                        world.m_users.GetLocalGameUserIncludingOnHold(0), nullptr);
    // A copy, so the input stays the same whatever the session keeps later.
    const std::vector<uint8_t> message = world.m_session.m_last;
    KyGameUser* sender = world.m_users.GetLocalGameUserIncludingOnHold(1);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        KyGameUserProfileUtils::HandleProfileMessage(&world.m_users, sender, message.data(), uint32_t(message.size()));
    // A check on the result: the world adds 200 pickups and 40 hats, so a complete load shows 240.
    state.counters["items"] = double(world.m_copy.GetInventory().GetAllItemCount());
    KyBenchRatio::ReportRatio("xml", state, clock);
}
BENCHMARK(BM_ReceiveProfile)->Unit(benchmark::kMicrosecond);
}  // namespace
