/*
 * Keeps a shape's mesh and pixel bounds, makes placed copies of it and draws those copies.
 * Instance hands the mesh, the bounds and the character state to a pooled renderable graphic; the
 * mesh is shared by reference count, so it outlives whichever of the two goes first. Draw does not
 * apply the graphic's own matrix: it works with the transform on top of the context's stack, which
 * has to include that matrix already.
 */
#include "engine/anim/KyFlashGraphic.h"

#include <algorithm>

#include "engine/anim/KyFlashMatrixOps.h"
#include "engine/anim/KyFlashObjectAllocator.h"
#include "engine/anim/KyVxaMesh.h"
#include "engine/core/KyLog.h"
#include "engine/render/KyRenderContext.h"
#include "engine/render/KyTextLayoutRecorder.h"

namespace
{
// The render context counter of the graphics drawn in a frame.
constexpr uint32_t kGraphicsDrawnStatistic = 5;
}

KyFlashGraphic::KyFlashGraphic() : KyFlashCharacter(kKindGraphic) {}

KyFlashGraphic::~KyFlashGraphic() { SetMesh(nullptr); }

// The new mesh gains its reference before the old one loses its own, and m_mesh is switched in
// between, so a release that destroys the old mesh cannot leave the member pointing at freed
// memory.
void KyFlashGraphic::SetMesh(KyVxaMesh* mesh)
{
    if (mesh == m_mesh)
        return;
    if (mesh != nullptr)
        mesh->AddRef();
    KyVxaMesh* old = m_mesh;
    m_mesh = mesh;
    if (old != nullptr)
        old->Release();
}

void KyFlashGraphic::Reset()
{
    KyFlashCharacter::Reset();
    m_graphicWord = 0;
    SetMesh(nullptr);
    m_xMin = m_xMax = m_yMin = m_yMax = 0.0f;
}

void KyFlashGraphic::Rewind()
{
    ClearCXform();
    PrepareStateWrite();
    KyFlashMatrixOps::SetIdentity(m_matrix);
}

KyFlashCharacter* KyFlashGraphic::Instance()
{
    KyLog(kLogDebug, g_logChannelFlashParser, "KyFlashGraphic::Instance", " graphic instance - ID %d", m_characterId);
    KyFlashRenderableGraphic* graphic = KyFlashObjectAllocator::GetInstance()->AcquireGraphic();
    if (graphic == nullptr)
        return nullptr;
    graphic->SetMesh(m_mesh);
    graphic->m_xMin = m_xMin;
    graphic->m_xMax = m_xMax;
    graphic->m_yMin = m_yMin;
    graphic->m_yMax = m_yMax;
    graphic->CopyCharacterState(*this);
    graphic->m_nameId = m_nameId;
    return graphic;
}

bool KyFlashRenderableGraphic::Draw(KyRenderer*, KyRenderContext* context)
{
    KyVxaMesh* mesh = GetMesh();
    if (mesh == nullptr || context == nullptr)
        return false;
    // Set before the cull, so a graphic outside the view carries the flag too.
    m_flags |= kFlagDrawn;
    const KyFlashMatrix& matrix = context->GetTransform();
    const float xs[4] = {m_xMin, m_xMax, m_xMax, m_xMin};
    const float ys[4] = {m_yMin, m_yMin, m_yMax, m_yMax};
    Math::KyVector3 corners[4];
    for (int i = 0; i < 4; ++i)
    {
        float x, y;
        KyFlashMatrixOps::TransformPoint(matrix, xs[i], ys[i], x, y);
        corners[i] = Math::KyVector3(x, y, 2000.0f);
    }
    if (context->IsQuadOutsideView(corners[0], corners[1], corners[2], corners[3]))
        return true;
    ++context->GetStatistics().m_values[kGraphicsDrawnStatistic];
    if (KyTextLayoutRecorder::IsOn()) [[unlikely]]
    {
        // Under a rotation or a flip corners[0] need not be the top left one, so the box is taken
        // over all four.
        float left = corners[0].x, top = corners[0].y, right = corners[0].x, bottom = corners[0].y;
        for (const Math::KyVector3& corner : corners)
        {
            left = std::min(left, corner.x);
            right = std::max(right, corner.x);
            top = std::min(top, corner.y);
            bottom = std::max(bottom, corner.y);
        }
        KyTextLayoutRecorder::RecordShape(left, top, right, bottom, context->GetCurrentOrthographicCamera(),
                                          &context->GetScissorState());
    }
    mesh->Render(0, context);
    return false;
}
