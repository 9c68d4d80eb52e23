/*
 * Keeps a list of distinct tints and their running product, and shows that product only between
 * PreRender and PostRender. Messages or direct AdjustColor calls change the list, and each change
 * to it refreshes the product, so drawing needs just one multiplication. PreRender saves the
 * entity's colour, then sets the tinted colour on the entity and the registered clips; PostRender
 * must follow it to write the saved colour back.
 */
#include "game/components/KyColorTintComponent.h"

#include <algorithm>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/render/KyMovieClipObject.h"

namespace
{
constexpr uint32_t kTintMsgAdjustColor = KyHash::Compute("GraphicAdjustColor");
constexpr uint32_t kTintMsgAddObject = KyHash::Compute("AddObjectToTint");
constexpr uint32_t kTintMsgRemoveObject = KyHash::Compute("RemoveObjectToTint");
}  // namespace

KY_DEFINE_TYPE_RECORD(KyColorTintComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyColorTintComponent::Create() { return new (std::nothrow) KyColorTintComponent(); }

KyComponentBase* KyColorTintComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

// Rebuilds the product from the whole list, because a factor cannot in general be divided out
// again, for instance one that scales a channel to zero. The factors go in the order they were
// added: with A, B and C listed, removing B gives A x C. An empty list gives the identity.
void KyColorTintComponent::Recombine()
{
    m_combined = KyColorTransform::Identity();
    for (const KyColorTransform& tint : m_tints)
        m_combined = KyColorTransform::Multiply(m_combined, tint);
}

void KyColorTintComponent::AdjustColor(const KyColorTransform* tint, uint32_t mode)
{
    // Clearing is handled before the null check because it needs no tint, so a null pointer is
    // accepted with this mode.
    if (mode == kTintClear)
    {
        m_tints.clear();
        m_combined = KyColorTransform::Identity();
        return;
    }
    if (tint == nullptr || mode > kTintRemove)
        return;
    if (mode == kTintAdd)
    {
        // An identity tint would change nothing and is not stored. An equal tint is stored once
        // however often it is added, so two senders of the same colour share one entry and a
        // single removal ends it for both.
        if (!tint->IsIdentity() && std::find(m_tints.begin(), m_tints.end(), *tint) == m_tints.end())
            m_tints.push_back(*tint);
    }
    else
    {
        m_tints.erase(std::remove(m_tints.begin(), m_tints.end(), *tint), m_tints.end());
    }
    Recombine();
}

int32_t KyColorTintComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == kTintMsgAdjustColor)
    {
        AdjustColor(message.GetPointerArgument<KyColorTransform>(), message.GetResult<uint32_t>());
        return kMsgResultHandled;
    }
    if (id == kTintMsgAddObject || id == kTintMsgRemoveObject)
    {
        const KyMovieClipHandle handle = message.GetArgument<KyMovieClipHandle>();
        // Clips are matched by handle id, so a clip can be found and removed even if its handle no
        // longer resolves.
        auto found = std::find_if(m_tintedObjects.begin(), m_tintedObjects.end(),
                                  [&](const KyMovieClipHandle& listed) { return listed.GetId() == handle.GetId(); });
        if (id == kTintMsgAddObject)
        {
            // The two messages answer differently when there is nothing to do: adding a listed
            // clip reports not handled, while removing an unlisted one still reports handled.
            if (found != m_tintedObjects.end())
                return kMsgResultNotHandled;
            m_tintedObjects.push_back(handle);
        }
        else if (found != m_tintedObjects.end())
        {
            m_tintedObjects.erase(found);
        }
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

void KyColorTintComponent::RemoveEntity()
{
    // Only the clip list is emptied; the tints and their product stay as they are.
    m_tintedObjects.clear();
    KyComponentBase::RemoveEntity();
}

void KyColorTintComponent::SetOnAll(const KyColorTransform& color)
{
    if (KyEntity* entity = GetEntity())
        entity->SetColorTransform(color);
    // A handle that resolves to no clip is skipped but stays listed.
    for (const KyMovieClipHandle& handle : m_tintedObjects)
        if (KyMovieClipObject* clip = handle.Get())
            clip->SetColorTransform(color);
}

void KyColorTintComponent::PreRender(KyRenderer*, KyRenderContext*)
{
    m_applied = false;
    KyEntity* entity = GetEntity();
    if (entity == nullptr)
        return;
    // The colour must be read before SetOnAll overwrites it. Each frame starts again from this
    // saved value, so the tint does not build up from one frame to the next.
    m_saved = entity->GetColorTransform();
    SetOnAll(KyColorTransform::Multiply(m_combined, m_saved));
    m_applied = true;
}

void KyColorTintComponent::PostRender(KyRenderer*, KyRenderContext*)
{
    // Only what PreRender changed is put back: an entity that did not resolve
    // then keeps its own colour untouched.
    if (m_applied)
        SetOnAll(m_saved);
    // Clearing the flag makes a further PostRender without a new PreRender do nothing.
    m_applied = false;
}
