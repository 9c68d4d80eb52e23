#pragma once

#include "engine/anim/KyFlashCharacter.h"
#include "engine/core/KySmartPointer.h"

class KyVxaMesh;

// A shape of an animation file: the triangulated mesh and its bounds in pixels.
// A graphic starts a cache line, so that the walks over a clip's members read
// the lines of it the character's layout means them to (see KyFlashCharacter).
class alignas(64) KyFlashGraphic : public KyFlashCharacter
{
public:
    KyFlashGraphic();
    ~KyFlashGraphic() override;

    void Reset() override;
    KyFlashCharacter* Instance() override;
    void Rewind() override;

    void SetMesh(KyVxaMesh* mesh);
    KyVxaMesh* GetMesh() const { return m_mesh; }

    uint32_t m_graphicWord = 0;
    float m_xMin = 0.0f;
    float m_xMax = 0.0f;
    float m_yMin = 0.0f;
    float m_yMax = 0.0f;

private:
    // Holds one reference; kept as a raw pointer so this header stays light.
    KyVxaMesh* m_mesh = nullptr;
};

// A graphic that draws its mesh, culled against the view by its bounds.
class KyFlashRenderableGraphic final : public KyFlashGraphic
{
public:
    bool Draw(KyRenderer* renderer, KyRenderContext* context) override;
};
