#pragma once

#include <cstdint>

#include "engine/entity/KyComponentBase.h"

class KyGamePostProcessManager;

// Puts its entity into the post-process manager's foreground blur: it lists
// the entity for the frame on every tick, and while the blur is on it hides
// the entity's normal drawing (alpha multiplied by 0), so that the entity is
// seen only in the blurred image the manager draws over layer 1. The manager
// adds it in code to entities in front of its marker; it is never read from
// XML. The blur's state reaches it through "SetForegroundBlurEnabled".
class KyForegroundBlurComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "foregroundblur";

    explicit KyForegroundBlurComponent(int32_t priority = 0) : KyComponentBase(priority) {}

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    // Copies the base fields only.
    static KyComponentBase* Clone(const KyComponentBase* source);

    // Logs that the component is not expected in XML; true.
    bool ReadXml(const tinyxml2::XMLElement* element) override;
    // Lists the entity with the post-process manager.
    void Tick(float dt) override;
    // "SetForegroundBlurEnabled" (bool) sets the enabled flag.
    int32_t HandleMessage(KyEntityMessage& message) override;
    // Unsubscribes from "SetForegroundBlurEnabled".
    void RemoveEntity() override;
    // While enabled and not drawing for the blur: alpha x 0 around the entity.
    void PreRender(KyRenderer* renderer, KyRenderContext* context) override;
    void PostRender(KyRenderer* renderer, KyRenderContext* context) override;
    // Subscribes the entity to "SetForegroundBlurEnabled" and, unless the
    // manager that attached it set one, takes the game manager's post-process
    // manager.
    void PostInitialize() override;

    void SetEnabled(bool enabled) { m_enabled = enabled; }
    bool IsEnabled() const { return m_enabled; }
    void SetDrawingForBlur(bool drawing) { m_drawingForBlur = drawing; }
    bool IsDrawingForBlur() const { return m_drawingForBlur; }
    void SetPostProcessManager(KyGamePostProcessManager* manager) { m_postProcess = manager; }
    KyGamePostProcessManager* GetPostProcessManager() const { return m_postProcess; }

    // Gives the manager the entity side of foreground blur (resolving listed
    // handles, the drawing-for-blur flag, attaching this component) and makes
    // its blur changes reach the subscribers of "SetForegroundBlurEnabled".
    static void InstallOn(KyGamePostProcessManager& manager);

private:
    KyGamePostProcessManager* m_postProcess = nullptr;
    bool m_enabled = true;
    bool m_drawingForBlur = false;
    // Whether PreRender's transform went onto the stack (a full stack takes
    // none), so that PostRender pops only what was pushed.
    bool m_pushedColor = false;
};
