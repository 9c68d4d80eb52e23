#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/physics/KyCollisionContactList.h"
#include "tests/platform/PlatformAllocationProbe.h"

namespace
{
// The list as a plain walk: what the indexed list must answer, record for
// record, whatever its length.
struct WalkedList
{
    void Append(const KyCollisionVolumeId& own, const KyCollisionVolumeId& other, int32_t child)
    {
        KyCollisionContactRecord record;
        record.m_own = own;
        record.m_other = other;
        record.m_childIndex = child;
        records.push_back(record);
    }
    static bool Matches(const KyCollisionContactRecord& r, const KyCollisionVolumeId& own,
                        const KyCollisionVolumeId& other, int32_t child)
    {
        return r.m_own == own && r.m_other == other && r.m_childIndex == child;
    }
    void MarkNotTouching(const KyCollisionVolumeId& own, const KyCollisionVolumeId& other, int32_t child)
    {
        for (auto& r : records)
            if (Matches(r, own, other, child))
                r.m_touching = false;
    }
    void SetDisabled(const KyCollisionVolumeId& own, const KyCollisionVolumeId& other, int32_t child, bool disabled)
    {
        for (auto& r : records)
            if (Matches(r, own, other, child))
            {
                r.m_disabled = disabled;
                return;
            }
    }
    void RemoveFinished()
    {
        std::vector<KyCollisionContactRecord> kept;
        for (const auto& r : records)
            if (r.m_alive && r.m_touching)
                kept.push_back(r);
        records = kept;
    }
    std::vector<KyCollisionContactRecord> records;
};

KyCollisionVolumeId Id(int32_t owner, uint32_t serial, uint32_t volume)
{
    KyCollisionVolumeId id;
    id.m_owner = KyEntityHandle(owner, KyEntityHandle::kNoNetworkId);
    id.m_serial = serial;
    id.m_volumeIndex = volume;
    return id;
}

void ExpectSame(const KyCollisionContactList& list, const WalkedList& walked, int step)
{
    ASSERT_EQ(list.Count(), walked.records.size()) << "step " << step;
    for (size_t i = 0; i < walked.records.size(); ++i)
    {
        const KyCollisionContactRecord& a = list[i];
        const KyCollisionContactRecord& b = walked.records[i];
        ASSERT_TRUE(a.m_own == b.m_own && a.m_other == b.m_other && a.m_childIndex == b.m_childIndex)
            << "step " << step << " record " << i;
        ASSERT_EQ(a.m_touching, b.m_touching) << "step " << step << " record " << i;
        ASSERT_EQ(a.m_disabled, b.m_disabled) << "step " << step << " record " << i;
        ASSERT_EQ(a.m_alive, b.m_alive) << "step " << step << " record " << i;
    }
}
}  // namespace

// A long run of the contact events a ground sees (begins, repeated begins of
// one key, ends, pre-solve answers, the step's clean-up, a reset), over lists
// that grow well past the length where the index takes over and shrink below
// it again: every record matches the plain walk after every event. Keys are
// drawn from a small set, so one key often has several records (the first
// takes the pre-solve answer, all of them the end), and ids that differ only
// in the owner, serial, volume or child must not be confused.
//
// disabledOneIn: one pre-solve answer in this many disables. With few
// disabling answers the list often holds no disabled record, and answers that
// let the contact be are then skipped without a search.
static void RunAgainstTheWalk(uint32_t disabledOneIn)
{
    std::mt19937 random(90);
    KyCollisionContactList list;
    WalkedList walked;
    auto key = [&random](KyCollisionVolumeId& own, KyCollisionVolumeId& other, int32_t& child) {
        own = Id(1, 3, 1 + random() % 6);
        other = Id(2 + int32_t(random() % 8), 3 + random() % 2, 1 + random() % 3);
        child = int32_t(random() % 2);
    };
    size_t longest = 0;
    int indexedSearches = 0;
    for (int step = 0; step < 9000; ++step)
    {
        KyCollisionVolumeId own, other;
        int32_t child = 0;
        key(own, other, child);
        const uint32_t what = random() % 100;
        // The list grows for a while, then the ends win and it shrinks.
        const bool growing = (step / 1500) % 2 == 0;
        if (what < (growing ? 45u : 15u))
        {
            list.Append(own, other, child);
            walked.Append(own, other, child);
        }
        else if (what < 70)
        {
            indexedSearches += list.Count() >= KyCollisionContactList::kIndexedFrom ? 1 : 0;
            const bool disabled = random() % disabledOneIn == 0;
            list.SetDisabled(own, other, child, disabled);
            walked.SetDisabled(own, other, child, disabled);
        }
        else if (what < (growing ? 80u : 97u))
        {
            list.MarkNotTouching(own, other, child);
            walked.MarkNotTouching(own, other, child);
        }
        else if (what < 99)
        {
            // A record may be marked dead by hand, as the step sync does.
            if (list.Count() > 0 && random() % 4 == 0)
            {
                const size_t i = random() % list.Count();
                list[i].m_alive = false;
                walked.records[i].m_alive = false;
            }
            list.RemoveFinished();
            walked.RemoveFinished();
        }
        else if (random() % 20 == 0)
        {
            list.Clear();
            walked.records.clear();
        }
        ExpectSame(list, walked, step);
        if (::testing::Test::HasFatalFailure())
            return;
        longest = std::max(longest, list.Count());
    }
    // The run reached the indexed lengths and searched them.
    EXPECT_GT(longest, 8 * KyCollisionContactList::kIndexedFrom);
    EXPECT_GT(indexedSearches, 1000);
}

TEST(KyCollisionContactListTest, TheIndexedListAnswersAsTheWalk)
{
    for (const uint32_t disabledOneIn : {2u, 16u, 200u})
    {
        SCOPED_TRACE(disabledOneIn);
        RunAgainstTheWalk(disabledOneIn);
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

// A pre-solve answer that lets the contact be must still reach a record that
// an earlier answer disabled, in short and indexed lists, also after the
// step's clean-up dropped other disabled records and after a reset.
TEST(KyCollisionContactListTest, AnAnswerThatLetsTheContactBeReachesADisabledRecord)
{
    for (const int32_t length : {3, 20})
    {
        SCOPED_TRACE(length);
        KyCollisionContactList list;
        const auto other = [](int32_t i) { return Id(10 + i, 1, 1); };
        const KyCollisionVolumeId own = Id(1, 1, 1);
        for (int32_t i = 0; i < length; ++i)
            list.Append(own, other(i), 0);
        list.Append(own, other(1), 0);  // a second record of one key
        const size_t second = list.Count() - 1;

        list.SetDisabled(own, other(1), 0, true);
        EXPECT_TRUE(list[1].m_disabled);
        EXPECT_FALSE(list[second].m_disabled);
        list.SetDisabled(own, other(1), 0, false);
        EXPECT_FALSE(list[1].m_disabled);

        // Two disabled, one of them dropped by the clean-up.
        list.SetDisabled(own, other(0), 0, true);
        list.SetDisabled(own, other(2), 0, true);
        list.MarkNotTouching(own, other(0), 0);
        list.RemoveFinished();
        ASSERT_TRUE(list[1].m_disabled);  // other(2), now second
        list.SetDisabled(own, other(2), 0, false);
        EXPECT_FALSE(list[1].m_disabled);
        list.SetDisabled(own, other(2), 0, true);
        list.SetDisabled(own, other(2), 0, false);
        EXPECT_FALSE(list[1].m_disabled);

        list.Clear();
        list.Append(own, other(0), 0);
        list.SetDisabled(own, other(0), 0, true);
        list.SetDisabled(own, other(0), 0, false);
        EXPECT_FALSE(list[0].m_disabled);
    }
}

// Short lists (a shot's) take any spare; the rooms kept for grown lists stay
// apart, so that a body at a new peak of contacts takes one of them while a
// crowd of short lists lives, and hands it back for the next peak.
TEST(KyCollisionContactListTest, AListAtANewPeakTakesAKeptRoomWhileShortListsLive)
{
    if (!PlatformAllocationProbe::IsAvailable())
        GTEST_SKIP() << "only sanitizer builds can watch allocations";
    KyCollisionContactList::ReserveGrownRooms(2, 64);
    std::vector<KyCollisionContactList> shots(40);
    for (size_t i = 0; i < shots.size(); ++i)
        shots[i].Append(Id(100 + int32_t(i), 1, 1), Id(1, 1, 1), 0);

    for (int32_t peak = 0; peak < 2; ++peak)
    {
        SCOPED_TRACE(peak);
        KyCollisionContactList ground;
        for (int32_t i = 0; i < int32_t(KyCollisionContactList::kIndexedFrom); ++i)
            ground.Append(Id(1, 1, 1), Id(10 + i, 1, 1), 0);
        PlatformAllocationProbe probe;
        for (int32_t i = int32_t(KyCollisionContactList::kIndexedFrom); i < 60; ++i)
            ground.Append(Id(1, 1, 1), Id(10 + i, 1, 1), 0);
        EXPECT_EQ(probe.GetCount(), 0u);
        ASSERT_EQ(ground.Count(), 60u);
        EXPECT_EQ(ground[59].m_other, Id(69, 1, 1));
    }
}
