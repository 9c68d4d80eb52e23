/*
 * Stores the texture's size and manages the lifetime of its pixel block.
 */
#include "engine/render/KyTexture.h"

#include "engine/core/KyTypeRecord.h"

KY_DEFINE_TYPE_RECORD(KyTexture, KyCoreObject::GetStaticType())

KyTexture::KyTexture(uint32_t width, uint32_t height) : m_width(width), m_height(height) {}

KyTexture::~KyTexture() { SetPixels(nullptr); }

void KyTexture::SetPixels(uint8_t* pixels)
{
    // Freeing here would leave m_pixels dangling.
    if (pixels == m_pixels)
        return;
    delete[] m_pixels;
    m_pixels = pixels;
}
