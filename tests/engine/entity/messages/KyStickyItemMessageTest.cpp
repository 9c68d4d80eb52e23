/*
 * Checks the dissolve, backpack and sticky item messages: what each carries to its target, which
 * inputs keep it from being sent, and which senders create the manager. The small helpers turn a
 * message into text through the public getters, so a row compares a whole record at once. Backpack
 * messages share one record whose kind decides which fields may be read, and a separate test
 * covers that rule.
 */
#include <gtest/gtest.h>

#include "engine/entity/messages/KyStickyItemMessage.h"
#include "tests/engine/entity/KyMessageCatalogueTestSupport.h"

using namespace KyCatalogueTest;

namespace
{
class StickyItemMessageTest : public CatalogueFixture
{
};

// The last number is the message flags: 0 when another entity is the source, 1 when the source is
// the target itself.
std::string Dissolve(KyEntityMessage& m)
{
    return Join(KyRequestDissolveMessageDefs::GetLevel(m), KyRequestDissolveMessageDefs::GetDuration(m), int(m.GetFlags()));
}

// std::string must not be built from a null pointer, and the word "null" also keeps a missing text
// apart from an empty one.
std::string Text(const char* text) { return text != nullptr ? text : "null"; }

// Calls all four getters whatever the kind, so a row also shows what the fields of the other kinds
// read as: null for the texts and 0 for the progress.
std::string Backpack(KyEntityMessage& m)
{
    using namespace KyDestroyPropBackpackMessageDefs;
    return Join(GetKind(m), Text(GetFrameLabel(m)), Text(GetProgressClip(m)), GetProgress(m));
}

// In the three sticky messages the argument is the group hash itself; the details travel in a
// separate record.
std::string Group(KyEntityMessage& m) { return Join(m.GetArgument<unsigned int>() == KyHash::Compute("burning")); }
}  // namespace

TEST_F(StickyItemMessageTest, EachMessageCarriesItsRecordToTheTarget)
{
    const KyEntityHandle self = Listener();
    // Only has to differ from self, so that the dissolve does not count as coming from the target.
    const KyEntityHandle other(40, 40);
    const uint32_t burning = KyHash::Compute("burning");
    // The overload of the backpack Send picks the kind: two texts give 0, a number gives 1 and no
    // further argument gives 2. Removing with a null effect is still sent and arrives as an empty
    // name. RemoveAll carries the group but no record, so GetRemoveInfo must return null for it.
    ExpectRows({
        {"dissolve from outside", "RequestDissolve", [&] { KyRequestDissolveMessageDefs::Send(other, self, 0.0f, 0.5f); },
         Dissolve, "0,0.5,0"},
        {"dissolve from itself", "RequestDissolve", [&] { KyRequestDissolveMessageDefs::Send(self, self, 1.0f, -1.0f); },
         Dissolve, "1,-1,1"},
        {"backpack set", "DestroyPropBackpackMessage",
         [&] { KyDestroyPropBackpackMessageDefs::Send(self, "crate", "crate_progress"); }, Backpack, "0,crate,crate_progress,0"},
        {"backpack set, no clip", "DestroyPropBackpackMessage",
         [&] { KyDestroyPropBackpackMessageDefs::Send(self, "crate", nullptr); }, Backpack, "0,crate,null,0"},
        {"backpack progress", "DestroyPropBackpackMessage", [&] { KyDestroyPropBackpackMessageDefs::Send(self, 0.75f); },
         Backpack, "1,null,null,0.75"},
        {"backpack cleared", "DestroyPropBackpackMessage", [&] { KyDestroyPropBackpackMessageDefs::Send(self); },
         Backpack, "2,null,null,0"},
        {"stick", "StickyItemMessage.Add",
         [&] { KyStickyItemMessage::Add(self, burning, "ember", Math::KyVector2(4.0f, -2.0f), 5); },
         [](KyEntityMessage& m) {
             const auto* info = KyStickyItemMessage::GetAddInfo(m);
             return Group(m) + "," + Join(info->clipName.CStr(), info->point.x, info->point.y, info->slotCount);
         },
         "true,ember,4,-2,5"},
        {"unstick", "StickyItemMessage.Remove", [&] { KyStickyItemMessage::Remove(self, burning, "puff", 2); },
         [](KyEntityMessage& m) {
             const auto* info = KyStickyItemMessage::GetRemoveInfo(m);
             return Group(m) + "," + Join(info->effectName.CStr(), info->count);
         },
         "true,puff,2"},
        {"unstick without effect", "StickyItemMessage.Remove", [&] { KyStickyItemMessage::Remove(self, burning, nullptr, 1); },
         [](KyEntityMessage& m) { return Join(KyStickyItemMessage::GetRemoveInfo(m)->effectName.IsEmpty()); }, "true"},
        {"unstick all", "StickyItemMessage.RemoveAll", [&] { KyStickyItemMessage::RemoveAll(self, burning); },
         [](KyEntityMessage& m) { return Group(m) + "," + Join(KyStickyItemMessage::GetRemoveInfo(m) == nullptr); },
         "true,true"},
    });
    // Sticking needs a clip name, so null and empty both stop it, unlike the optional effect name
    // of a removal. The last three rows have usable values and are stopped by the null target
    // alone.
    ExpectSilent({
        {"stick an empty clip", "StickyItemMessage.Add",
         [&] { KyStickyItemMessage::Add(self, burning, "", Math::KyVector2(), 3); }},
        {"stick a null clip", "StickyItemMessage.Add",
         [&] { KyStickyItemMessage::Add(self, burning, nullptr, Math::KyVector2(), 3); }},
        {"stick onto the null handle", "StickyItemMessage.Add",
         [&] { KyStickyItemMessage::Add(KyEntityHandle(), burning, "ember", Math::KyVector2(), 3); }},
        {"unstick from the null handle", "StickyItemMessage.Remove",
         [&] { KyStickyItemMessage::Remove(KyEntityHandle(), burning, "", 1); }},
        {"dissolve the null handle", "RequestDissolve",
         [&] { KyRequestDissolveMessageDefs::Send(self, KyEntityHandle(), 0.0f, 0.0f); }},
    });
}

TEST_F(StickyItemMessageTest, BackpackFieldsAreReadOnlyAsTheirKindStoredThem)
{
    // A progress record never hands its number out as a label pointer.
    KyDestroyPropBackpackMessageDefs::Data data;
    // labelOrProgress holds either a label or a number, and kind is what tells them apart. If the
    // getter skipped that check, the bits of 123.0f would come back as a pointer.
    data.kind = KyDestroyPropBackpackMessageDefs::kKindProgress;
    data.labelOrProgress.progress = 123.0f;
    KyEntityMessage message(KyHash::Compute("DestroyPropBackpackMessage"));
    // The message holds the address of data, so data has to stay alive while the getters run.
    message.SetArgument(&data);
    EXPECT_EQ(KyDestroyPropBackpackMessageDefs::GetFrameLabel(message), nullptr);
    EXPECT_FLOAT_EQ(KyDestroyPropBackpackMessageDefs::GetProgress(message), 123.0f);

    KyEntityMessage empty(KyHash::Compute("DestroyPropBackpackMessage"));
    // -1 lies outside the kinds 0 to 2, so a message without a record cannot pass for a backpack
    // being set.
    EXPECT_EQ(KyDestroyPropBackpackMessageDefs::GetKind(empty), -1);
    EXPECT_EQ(KyDestroyPropBackpackMessageDefs::GetProgressClip(empty), nullptr);
}

TEST(StickyItemNoManager, DissolveAndBackpackCreateTheManagerStickyItemsDoNot)
{
    // All targets here are non-null, so the null check is not what holds the sticky senders back:
    // they must give up because there is no manager, while the first two are expected to create
    // it.
    ExpectWithoutManager({
        {"dissolve", [] { KyRequestDissolveMessageDefs::Send(KyEntityHandle(), KyEntityHandle(1, 1), 0.0f, 0.0f); }, true},
        {"backpack", [] { KyDestroyPropBackpackMessageDefs::Send(KyEntityHandle(1, 1)); }, true},
        {"stick", [] { KyStickyItemMessage::Add(KyEntityHandle(1, 1), 1, "ember", Math::KyVector2(), 1); }, false},
        {"unstick", [] { KyStickyItemMessage::Remove(KyEntityHandle(1, 1), 1, "", 1); }, false},
        {"unstick all", [] { KyStickyItemMessage::RemoveAll(KyEntityHandle(1, 1), 1); }, false},
    });
}
