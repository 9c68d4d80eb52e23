#pragma once

#include <cstdint>
#include <vector>

#include "engine/ui/KyMenuBase.h"

class IKyGameFlow;
class IKyMenuSessionLink;
class KyEntity;
class KyGameUserManagerBase;

// "TestMenu": a developer's scene that puts the display tree through its
// paces: clips at depths on a game layer, colour transforms, a clip clipped
// by a scissor rectangle with lines drawn beside it, clips tinted through the
// debug shader, and the camera swaying while it is open. Nothing in the game
// pushes it; a developer opens it by name.
class KyTestMenu : public KyMenuBase
{
public:
    // The game layer the scene is put on.
    static constexpr int32_t kSceneLayer = 1;

    KyTestMenu(IKyGameFlow* flow, KyGameUserManagerBase* users, IKyMenuSessionLink* link);
    ~KyTestMenu() override;

    void OnEnter(const char* previousState) override;
    void Tick(float dt) override;
    void OnExit(const char* nextState) override;
    void OnDestroy() override;

    // The scene's nodes on the layer while the menu is open (empty otherwise).
    const std::vector<KyEntity*>& GetSceneNodes() const { return m_scene; }
    float GetElapsed() const { return m_elapsed; }

private:
    void AddToScene(KyEntity* node, float x, float y, int32_t depth);
    void ClearScene();

    IKyGameFlow* m_flow;
    std::vector<KyEntity*> m_scene;
    float m_elapsed = 0.0f;
};
