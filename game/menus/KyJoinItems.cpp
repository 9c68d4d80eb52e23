/*
 * Builds the on-screen item a joining user needs next and wraps it so that the caller can drive
 * the different menu items through one interface. Create picks the wrapper by the request's kind;
 * the shared base hangs the menu item under the monitor's node and forwards input to it for the
 * request's user. The choosers are polled through GetResult and GetChoice, while the prompt
 * reports through the request's callback. The caller ends an item with Destroy, which also deletes
 * the wrapper, so the pointer must not be used afterwards.
 */
#include "game/menus/KyJoinItems.h"

#include "engine/core/KySmartPointer.h"
#include "engine/core/KyVector3.h"
#include "engine/input/KyInputDispatcher.h"
#include "engine/render/KyDisplayNodeObject.h"
#include "engine/ui/KyMenuItem.h"
#include "game/menus/KyChooseSettingMenuItems.h"
#include "game/menus/KyChooseSlotMenuItem.h"
#include "game/menus/KyChooseSlotPromptMenuItem.h"
#include "game/menus/setup/KyChooseSponsorMenuItem.h"
#include "game/online/KyGameUserManager.h"
#include "game/profile/KyGameUserJoinMonitor.h"

namespace
{
// What every join item does the same way: it hangs under the monitor's node,
// takes its user's menu input and leaves with Destroy.
template <class Item>
class KyJoinItemBase : public IKyJoinItem
{
public:
    // Without a monitor or its node the item is still created and held, but is not attached to
    // anything here.
    KyJoinItemBase(Item* item, int32_t user, KyGameUserJoinMonitor* monitor) : m_item(item), m_user(user)
    {
        if (KyDisplayNodeObject* node = monitor != nullptr ? monitor->GetDisplayNode() : nullptr)
            node->AddChild(item, 0);
    }
    // Virtual because Destroy deletes through this base, and the derived part has to be destroyed
    // too.
    virtual ~KyJoinItemBase() = default;

    // The wrapper deletes itself, so it must have been made with new, and an override has to call
    // this as its very last step.
    void Destroy() override
    {
        m_item->Destroy();
        delete this;
    }
    void Back() override { m_item->OnBack(m_user); }
    void Accept() override { m_item->OnAcceptSelection(m_user); }
    void Navigate(int32_t direction) override { m_item->OnNavigate(m_user, direction); }
    void Hold(float) override {}
    void Delete() override { m_item->OnDelete(m_user); }
    void Rename() override { m_item->OnRename(m_user); }
    void SwitchUser() override { m_item->OnRPadUp(m_user); }
    void Scroll(float amount) override { m_item->OnScroll(m_user, amount); }
    bool HitTest(float x, float y) override { return m_item->HitTestPointer(Math::KyVector2(x, y)); }
    // Pointer events go to the user they came from, while the pad methods above use the user
    // stored at creation. A null event is reported as not taken.
    bool PointerEvent(int32_t user, const KyInputEvent* event) override
    {
        return event != nullptr && m_item->OnGestureTapLeft(user, *event);
    }
    bool PointerInput(int32_t, int32_t) override { return false; }
    bool PointerGesture(int32_t user, const KyInputEvent* event) override { return PointerEvent(user, event); }
    void SetPosition(float x, float y, float z) override { m_item->SetPositionXYZ(Math::KyVector3(x, y, z)); }
    void GetPosition(float& x, float& y, float& z) const override
    {
        const Math::KyVector3& at = m_item->GetPosition();
        x = at.x;
        y = at.y;
        z = at.z;
    }
    // These defaults suit items that have no save slots; the save slot wrapper replaces the first
    // three.
    bool IsChoiceEmpty() const override { return false; }
    int32_t GetSlotState(int32_t) const override { return -1; }
    void Preselect(int32_t) override {}
    void OnSaveSlotTaken(int32_t) override {}

    Item* GetItem() const { return m_item.Get(); }

protected:
    KySmartPointer<Item> m_item;
    int32_t m_user;
};

class KyJoinSaveSlotItem final : public KyJoinItemBase<KyChooseSlotMenuItem>
{
public:
    // Start comes last, so the play mode, the claim query and the account switch setting are
    // already in place when the chooser begins its work.
    KyJoinSaveSlotItem(const KyJoinItemRequest& request, const KyJoinItems::Services& services)
        : KyJoinItemBase(new KyChooseSlotMenuItem(services.m_users, services.m_menus, services.m_profiles),
                         request.m_user, services.m_monitor),
          m_monitor(services.m_monitor)
    {
        if (m_monitor != nullptr)
            m_item->SetPlayMode(m_monitor->GetPlayMode());
        // The chooser keeps a pointer to this wrapper for its queries, which is why Destroy stops
        // the chooser before the wrapper is deleted.
        m_item->SetSlotBlockedQuery(&KyJoinSaveSlotItem::IsClaimedByOther, this);
        m_item->SetAccountSwitchAllowed(request.m_allowSwitchUser);
        m_item->Start(request.m_platformUser);
    }
    void Destroy() override
    {
        m_item->Stop();
        KyJoinItemBase::Destroy();
    }
    int32_t GetResult() const override { return m_item->GetStateCode(); }
    // Gives -1 while no slot is selected; the empty flag is asked for separately through
    // IsChoiceEmpty.
    int32_t GetChoice() const override
    {
        int32_t slot = -1;
        bool empty = false;
        return m_item->GetSelectedSlot(slot, empty) ? slot : -1;
    }
    bool IsChoiceEmpty() const override
    {
        int32_t slot = -1;
        bool empty = false;
        // True only for a selected slot that is empty; no selection at all also gives false.
        return m_item->GetSelectedSlot(slot, empty) && empty;
    }
    int32_t GetSlotState(int32_t slot) const override { return m_item->GetSlotStatus(slot); }
    void Preselect(int32_t slot) override { m_item->SelectRow(slot); }

private:
    // A slot another joining user has claimed is not offered.
    static bool IsClaimedByOther(void* self, int32_t user, int32_t slot)
    {
        const KyGameUserJoinMonitor* monitor = static_cast<KyJoinSaveSlotItem*>(self)->m_monitor;
        // The range check also keeps the shift below within the claim bits; an unknown slot counts
        // as not claimed.
        if (monitor == nullptr || slot < 0 || slot >= KyGameUserJoinMonitor::kMaxSaveSlots)
            return false;
        for (int32_t i = 0; i < KyGameUserJoinMonitor::kSlotCount; ++i)
        {
            const KyGameUserJoinMonitor::UserData& data = monitor->GetSlot(i);
            // Claims are one bit per slot: a value of 5 (binary 101) claims slots 0 and 2, so slot
            // 2 tests 1 << 2 = 4 and is blocked, while slot 1 tests 2 and is not. The asking
            // user's own claims are skipped, so their own slot stays on offer.
            if (data.m_gameUserIndex != user && !data.IsFree() && (data.m_saveSlotClaims & (1 << slot)) != 0)
                return true;
        }
        return false;
    }

    KyGameUserJoinMonitor* m_monitor;
};

template <class Chooser>
class KyJoinChooserItem final : public KyJoinItemBase<Chooser>
{
public:
    // Create makes the chooser and sets its starting value, as that call differs per type; only
    // the steps the choosers share are done here.
    KyJoinChooserItem(Chooser* chooser, const KyJoinItemRequest& request, KyGameUserJoinMonitor* monitor)
        : KyJoinItemBase<Chooser>(chooser, request.m_user, monitor)
    {
        chooser->SetLocalUser(request.m_user);
        chooser->SetUserName(request.m_label);
    }
    // The base depends on the template argument, so its members are found only through "this->".
    int32_t GetResult() const override { return this->m_item->GetResult(); }
    int32_t GetChoice() const override { return this->m_item->GetValue(); }
};

class KyJoinPromptItem final : public KyJoinItemBase<KyChooseSlotPromptMenuItem>
{
public:
    // The answer callback and its context are stored before Show gets this wrapper as its own
    // callback target, so an answer always finds them set.
    KyJoinPromptItem(const KyJoinItemRequest& request, const KyJoinItems::Services& services)
        : KyJoinItemBase(new KyChooseSlotPromptMenuItem(services.m_users), request.m_user, services.m_monitor),
          m_answer(request.m_answer),
          m_context(request.m_context)
    {
        // The options: the widest line, (unused), the accept and back delays;
        // the last option shows the back glyph.
        KyChooseSlotPromptSettings settings;
        settings.maxLineWidth = request.m_options[0];
        settings.acceptDelay = request.m_options[2];
        settings.backDelay = request.m_options[3];
        settings.showBack = request.m_lastOption;
        m_item->SetSettings(settings);
        m_item->Show(request.m_user, request.m_lineCount, request.m_lines, true, this, &KyJoinPromptItem::OnClosed,
                     false);
    }
    // The prompt never has a result to poll: its answer goes out only through OnClosed.
    int32_t GetResult() const override { return 0; }
    int32_t GetChoice() const override { return -1; }

private:
    static void OnClosed(void* self, int32_t, int32_t answer)
    {
        // The answer is passed on unchanged; a request without a callback simply drops it.
        auto* item = static_cast<KyJoinPromptItem*>(self);
        if (item->m_answer != nullptr)
            item->m_answer(item->m_context, answer);
    }

    void (*m_answer)(void* context, int32_t declined);
    void* m_context;
};

// The sponsor list: the monitor's pad moves the selection; select (or a tap on
// OK) chooses the selected sponsor, back (or a tap on Cancel) gives up.
class KyJoinSponsorItem final : public KyJoinItemBase<KyChooseSponsorMenuItem>
{
public:
    KyJoinSponsorItem(const KyJoinItemRequest& request, const KyJoinItems::Services& services)
        : KyJoinItemBase(new KyChooseSponsorMenuItem(services.m_users), request.m_user, services.m_monitor)
    {
        // Both callbacks are set before Show, so the list never appears without its OK and Cancel
        // handlers.
        m_item->SetAcceptCallback(this, &KyJoinSponsorItem::OnOk);
        m_item->SetCancelCallback(this, &KyJoinSponsorItem::OnCancel);
        m_item->Show();
    }
    void Destroy() override
    {
        m_item->Hide();
        KyJoinItemBase::Destroy();
    }
    bool HasSponsor() const { return m_item->GetSelectedSponsor() >= 0; }
    // This replaces the base's forwarding: the answer is kept here and the menu item is not told.
    // The first answer stands, so a back after a choice changes nothing.
    void Back() override
    {
        if (m_result == 0)
            m_result = kChoiceBack;
    }
    void Accept() override
    {
        // With no sponsor selected the result stays 0 and the list goes on waiting. The choice is
        // stored along with the result, so a caller that sees kChoiceChosen can read a valid
        // GetChoice.
        if (m_result == 0 && HasSponsor())
        {
            m_choice = m_item->GetSelectedSponsor();
            m_result = kChoiceChosen;
        }
    }
    int32_t GetResult() const override { return m_result; }
    int32_t GetChoice() const override { return m_choice; }

private:
    // Taps go through the same Accept and Back as the pad, so the first-answer rule covers both;
    // the tap counts as taken even when it changes nothing.
    static bool OnOk(void* self, int32_t)
    {
        static_cast<KyJoinSponsorItem*>(self)->Accept();
        return true;
    }
    static bool OnCancel(void* self, int32_t)
    {
        static_cast<KyJoinSponsorItem*>(self)->Back();
        return true;
    }

    int32_t m_result = 0;
    int32_t m_choice = -1;
};
}  // namespace

namespace KyJoinItems
{
// Returns null for an unknown kind or when a service the item cannot do without is missing, so the
// caller must be ready for no item. Otherwise the caller owns the result.
IKyJoinItem* Create(const KyJoinItemRequest& request, const Services& services)
{
    switch (request.m_kind)
    {
    case KyJoinItemRequest::kSaveSlotChooser:
        if (services.m_profiles == nullptr || services.m_users == nullptr)
            return nullptr;
        return new KyJoinSaveSlotItem(request, services);
    case KyJoinItemRequest::kPermadeathChooser:
    {
        auto* chooser = new KyChoosePermadeathMenuItem(services.m_users,
                                                       services.m_menus);
        // Set before wrapping, so the chooser already holds the requested value when it is
        // attached to the monitor's node.
        chooser->SetValue(request.m_value);
        return new KyJoinChooserItem<KyChoosePermadeathMenuItem>(chooser, request, services.m_monitor);
    }
    case KyJoinItemRequest::kDifficultyChooser:
    {
        auto* chooser = new KyChooseDifficultyCategoryMenuItem(
            services.m_users, services.m_menus);
        // The request carries the permadeath choice the card shows.
        chooser->SetPermadeathMode(request.m_value);
        return new KyJoinChooserItem<KyChooseDifficultyCategoryMenuItem>(chooser, request, services.m_monitor);
    }
    case KyJoinItemRequest::kPromptItem:
        return new KyJoinPromptItem(request, services);
    case KyJoinItemRequest::kSponsorChooser:
    {
        if (services.m_users == nullptr)
            return nullptr;
        auto* sponsors = new KyJoinSponsorItem(request, services);
        // Whether there is a sponsor to choose is known only once the constructor has shown the
        // list, so the item is built first and tested afterwards.
        if (sponsors->HasSponsor())
            return sponsors;
        // Destroy rather than a plain delete, because the list is already shown and attached and
        // has to be hidden and removed as well.
        sponsors->Destroy();
        return nullptr;
    }
    }
    return nullptr;
}
}  // namespace KyJoinItems
