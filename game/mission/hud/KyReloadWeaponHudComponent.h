#pragma once

#include <cstdint>

#include "engine/entity/KyComponentBase.h"
#include "engine/resource/KyMovieClipHandle.h"

class KyMovieClipObject;

// The reload prompt over a player character ("reloadweaponhud"): the clip
// "hud.reload" rides on the entity, hidden until the player's gun reports a
// reload through "HudDisplayReload" (the player's handle by pointer and a
// show flag), and hidden again when the reload ends. Reports about other
// players leave it alone. Game thread only.
class KyReloadWeaponHudComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "reloadweaponhud";
    static constexpr const char* kClipName = "hud.reload";

    explicit KyReloadWeaponHudComponent(int32_t priority = 0) : KyComponentBase(priority) {}
    ~KyReloadWeaponHudComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    int32_t HandleMessage(KyEntityMessage& message) override;

    KY_HANDLED_MESSAGES_DECLARATION
    void RemoveEntity() override;
    void PostInitialize() override;

    // The prompt's clip; null before PostInitialize or without the export.
    KyMovieClipObject* GetClip() const;

private:
    KyMovieClipHandle m_clip;
};
