#pragma once

#include <cstdint>
#include <map>

#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyComponentBase.h"

// The buffs invoked on a player character by name ("playerinvokebuffcontainer",
// "Player.InvokeBuff" from the armory and the buff share): repeated
// invocations of one buff are counted, the buff is applied on the first and
// removed with the last revocation, everything goes at death, and each change
// reaches the other machines as a network event of the component.
class KyPlayerInvokeBuffContainerComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "playerinvokebuffcontainer";
    // The first payload byte of the component's network event.
    static constexpr uint8_t kEventInvoke = 1;
    // At most this many events are fetched a tick; the rest wait.
    static constexpr uint32_t kEventsPerTick = 8;

    explicit KyPlayerInvokeBuffContainerComponent(int32_t priority = 0);

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    int32_t HandleMessage(KyEntityMessage& message) override;

    KY_HANDLED_MESSAGES_DECLARATION
    void RemoveEntity() override;
    void PostInitialize() override;

    // Counts an invocation (add) or a revocation; false when nothing changed:
    // a buff the library lacks, or a revocation of a name never invoked.
    bool AddBuff(const char* name, bool add);
    // The invocation count of the buff; 0 when it is not held.
    int32_t GetCount(const char* name) const;
    size_t GetBuffCount() const { return m_buffs.size(); }
    uint32_t GetLastEventFrame() const { return m_lastEventFrame; }

private:
    struct Entry
    {
        KyStringFixed<64> name;
        int32_t count = 0;
    };

    void SendEvent(const char* name, bool add);
    void PostTick(bool paused);
    void ReplayEvents();
    void RemoveAll();

    std::map<uint32_t, Entry> m_buffs;
    int32_t m_lastAuthority = -1;
    uint32_t m_lastEventFrame = 0;
};
