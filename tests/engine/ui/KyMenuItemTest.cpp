/*
 * Checks the base menu item: its defaults, focus, pointer handling, and its links to parent and
 * menu. Focus has two forms, one flag shared by all users or an entry for each user. The add and
 * remove calls return true only when the item as a whole gains or loses focus. CountingItem
 * records the calls it receives and gives a preset answer, so the tests can see who was asked and
 * how often.
 */
#include "engine/ui/KyMenuItem.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/entity/KyEntityMgr.h"
#include "engine/ui/KyMenuUtils.h"
#include "tests/engine/ui/KyMenuTestSupport.h"

namespace
{
using KyMenuTest::CountingItem;
using KyMenuTest::MenuFixture;

class KyMenuItemTest : public MenuFixture
{
};

// A menu whose root view tests can fill.
class KyMenuItemTestMenu : public KyMenuBase
{
public:
    KyMenuItemTestMenu() : KyMenuBase(nullptr, nullptr, 100.0f, 100.0f) {}
};
}  // namespace

TEST_F(KyMenuItemTest, ANewItemIsEnabledUnfocusedSharedAndNumbered)
{
    KyMenuItem* a = new KyMenuItem();
    KyMenuItem* b = new KyMenuItem();
    EXPECT_TRUE(a->IsEnabled());
    EXPECT_FALSE(a->IsFocusable());
    EXPECT_FALSE(a->IsFocused());
    EXPECT_FALSE(a->IsPerUserFocus());
    EXPECT_EQ(a->GetName().Length(), 0);
    // Serials follow the order of creation, so no other item may be created between these two.
    EXPECT_EQ(b->GetItemSerial(), a->GetItemSerial() + 1);
    a->Destroy();
    b->Destroy();
}

// With the entity table full a new item gets no slot; destroying it still
// takes it (and its children) out of its parent, so it no longer ticks.
TEST_F(KyMenuItemTest, AnItemWithoutAnEntitySlotLeavesItsParentWhenDestroyed)
{
    KyEntityMgr::GetInstance()->InitializeEntityTable(3);
    // The parent is created before the fillers so that it takes its slot while some are free.
    CountingItem* parent = new CountingItem("parent");
    std::vector<KySmartPointer<CountingItem>> filler;
    while (filler.size() < 8)
        filler.emplace_back(new CountingItem("filler"));
    CountingItem* orphan = new CountingItem("orphan");
    // The rest of the test means nothing if the orphan did get a slot, so this stops it early.
    ASSERT_FALSE(orphan->IsAlive()) << "the table is full";
    CountingItem* grandchild = new CountingItem("grandchild");
    orphan->AddChild(grandchild, 0);
    parent->AddChild(orphan, 0);
    ASSERT_EQ(orphan->GetParent(), parent);
    orphan->Destroy();
    EXPECT_EQ(parent->GetFirstChild(), nullptr);
    for (KySmartPointer<CountingItem>& item : filler)
        item->Destroy();
    parent->Destroy();
    KyEntityMgr::GetInstance()->ReleasePendingEntities();
}

TEST_F(KyMenuItemTest, SharedFocusIsAddedOnceAndRemovedForEveryone)
{
    CountingItem* item = new CountingItem("a");
    EXPECT_TRUE(item->TryAddFocusUser(0, 1));
    EXPECT_FALSE(item->TryAddFocusUser(1, 1));
    EXPECT_EQ(item->m_adds, 1);
    EXPECT_TRUE(item->IsFocusedBy(0));
    // User 1 never gained focus, since the second add returned false, yet removing that user
    // clears the shared focus for user 0 too.
    EXPECT_TRUE(item->TryRemoveFocusUser(1));
    EXPECT_EQ(item->m_removes, 1);
    EXPECT_FALSE(item->IsFocusedBy(0));
    EXPECT_FALSE(item->TryRemoveFocusUser(0));
    item->Destroy();
}

TEST_F(KyMenuItemTest, PerUserFocusKeepsAnEntryPerUser)
{
    CountingItem* item = new CountingItem("a");
    item->SetPerUserFocus(true);
    EXPECT_TRUE(item->TryAddFocusUser(0, 1));
    EXPECT_FALSE(item->TryAddFocusUser(3, 1));
    EXPECT_TRUE(item->IsFocusedBy(3));
    EXPECT_FALSE(item->IsFocusedBy(1));
    // False because user 3 still has focus: the entry of user 0 goes, but the item stays focused
    // and no removal is counted.
    EXPECT_FALSE(item->TryRemoveFocusUser(0));
    EXPECT_FALSE(item->IsFocusedBy(0));
    EXPECT_TRUE(item->IsFocused());
    EXPECT_TRUE(item->TryRemoveFocusUser(3));
    EXPECT_FALSE(item->IsFocused());
    EXPECT_EQ(item->m_adds, 1);
    EXPECT_EQ(item->m_removes, 1);

    // With per-user events every arrival and departure reacts.
    item->SetItemFlag(KyMenuItem::kItemFocusPerUserEvents, true);
    item->TryAddFocusUser(0, 1);
    item->TryAddFocusUser(3, 1);
    item->TryRemoveFocusUser(0);
    item->TryRemoveFocusUser(3);
    // One from the first part plus one for each of the two users, although the item was already
    // focused when user 3 arrived.
    EXPECT_EQ(item->m_adds, 3);
    EXPECT_EQ(item->m_removes, 3);
    item->Destroy();
}

TEST_F(KyMenuItemTest, UsersOutsideTheTenSlotsTouchOnlyTheSharedFlag)
{
    CountingItem* item = new CountingItem("a");
    item->SetPerUserFocus(true);
    // The slots are 0 to 9, so 10 is the first number past the end. Such users get no entry, and
    // the first focus user stays -1 while the shared flag still makes IsFocusedBy true.
    for (int32_t user : {-1, 10, 1000, -1000})
    {
        EXPECT_TRUE(item->TryAddFocusUser(user, 1)) << user;
        EXPECT_EQ(item->GetFirstFocusUser(), -1) << user;
        EXPECT_TRUE(item->IsFocusedBy(user)) << user;
        EXPECT_TRUE(item->TryRemoveFocusUser(user)) << user;
        EXPECT_FALSE(item->IsFocused()) << user;
    }
    item->Destroy();
}

TEST_F(KyMenuItemTest, PassThroughOffersTheFirst32ChildrenFocusedFirst)
{
    KyMenuItem* parent = new KyMenuItem();
    CountingItem* children[40];
    for (int i = 0; i < 40; ++i)
    {
        children[i] = new CountingItem();
        // A child that answers false passes the pointer on, so the walk reaches as many children
        // as it can.
        children[i]->m_answer = false;
        parent->AddChild(children[i], 0);
    }
    // Child 35 has focus but lies past the first 32; the count below must stay at 32 regardless.
    children[35]->TryAddFocusUser(0, 1);
    KyMenuPointerState pointer;
    EXPECT_FALSE(parent->OnPointer(0, pointer));
    int offered = 0;
    for (int i = 0; i < 40; ++i)
        offered += children[i]->m_pointers;
    EXPECT_EQ(offered, 32);
    EXPECT_EQ(children[31]->m_pointers, 1);
    EXPECT_EQ(children[32]->m_pointers, 0);

    // The focused child is asked first; its answer ends the walk.
    children[5]->TryAddFocusUser(0, 1);
    children[5]->m_answer = true;
    // The first walk left counts behind, and they would hide whether child 0 was skipped this
    // time.
    for (CountingItem* child : children)
        child->m_pointers = 0;
    EXPECT_TRUE(parent->OnPointer(0, pointer));
    EXPECT_EQ(children[5]->m_pointers, 1);
    EXPECT_EQ(children[0]->m_pointers, 0);
    parent->Destroy();
}

TEST_F(KyMenuItemTest, APointerOverAChildOutsideItsParentStillHits)
{
    KyMenuItem* parent = new CountingItem("p", 10.0f, 10.0f);
    parent->SetItemFlag(KyMenuItem::kItemPointerSelectable, true);
    CountingItem* child = new CountingItem("c", 10.0f, 10.0f);
    child->SetItemFlag(KyMenuItem::kItemPointerSelectable, true);
    child->SetPosition(100.0f, 0.0f);
    parent->AddChild(child, 0);
    EXPECT_TRUE(parent->HitTestPointer(Math::KyVector2(0.0f, 0.0f)));
    // The point lies far outside the 10-unit parent but on the child placed at 100, so the
    // parent's own bounds must not rule out its children. The point at 50 touches neither.
    EXPECT_TRUE(parent->HitTestPointer(Math::KyVector2(104.0f, 5.0f)));
    EXPECT_FALSE(parent->HitTestPointer(Math::KyVector2(50.0f, 0.0f)));
    // A disabled child no longer counts as a hit, and hiding the parent ends hits on its own area
    // too.
    child->SetEnabled(false);
    EXPECT_FALSE(parent->HitTestPointer(Math::KyVector2(104.0f, 5.0f)));
    parent->SetVisible(false);
    EXPECT_FALSE(parent->HitTestPointer(Math::KyVector2(0.0f, 0.0f)));
    parent->Destroy();
}

TEST_F(KyMenuItemTest, GetMenuGivesTheOutermostViewsMenu)
{
    KyMenuItemTestMenu* menu = new KyMenuItemTestMenu();
    KyMenuItemView* inner = new KyMenuItemView(10.0f, 10.0f);
    CountingItem* item = new CountingItem("x");
    inner->AddItem(item);
    menu->AddItem(inner);
    EXPECT_EQ(item->GetMenu(), menu);
    // The item reaches the menu by way of inner and the menu's root view, yet inner itself gives
    // null although it sits in the same menu.
    EXPECT_EQ(inner->GetMenu(), nullptr);
    KyMenuItem* loose = new KyMenuItem();
    EXPECT_EQ(loose->GetMenu(), nullptr);
    loose->Destroy();
    // The menu is deleted with both items still inside; the test does not destroy them itself.
    delete menu;
}
