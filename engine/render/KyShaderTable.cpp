/*
 * Holds the game's shader table as constant data with static lifetime and hands out a pointer to
 * its first entry, to be read together with kGameShaderCount.
 */
#include "engine/render/KyShaderTable.h"

namespace
{
// The first number of each row equals the row's position. Too many rows for kGameShaderCount fail
// to compile, while missing ones become default entries with null file names.
const KyShaderDefinition kGameShaders[KyShaderTable::kGameShaderCount] = {
    {0, 0x0F, "VertexGeneric.xvu", "PixelSprite.xpu", 0, 0},
    {1, 0x0F, "VertexGeneric.xvu", "PixelVertexColorFill.xpu", 0, 0},
    {2, 0x0F, "VertexGeneric.xvu", "PixelScreenFont.xpu", 0, 0},
    {3, 0x0F, "VertexGeneric.xvu", "PixelCopy.xpu", 0, 0},
    {4, 0x0F, "VertexGeneric.xvu", "PixelGaussianBlurH.xpu", 0, 0},
    {5, 0x0F, "VertexGeneric.xvu", "PixelGaussianBlurV.xpu", 0, 0},
    {6, 0x0F, "VertexGeneric.xvu", "PixelFinalCombine.xpu", 0, 0},
    {7, 0x0F, "VertexGeneric.xvu", "PixelFxaa.xpu", 0, 0},
    {8, 0x60, "VertexVxaColor.xvu", "PixelVxaColor.xpu", 0, 0},
    {9, 0x60, "VertexVxaTexture.xvu", "PixelVxaGradient.xpu", 0, 0},
    {10, 0x60, "VertexVxaTexture.xvu", "PixelVxaTexture.xpu", 0, 0},
    {11, 0x0F, "VertexGeneric.xvu", "PixelDebug.xpu", 0, 0},
    {12, 0x60, "VertexVxaColorDissolve.xvu", "PixelVxaColorDissolve.xpu", 0, 0},
};
}  // namespace

const KyShaderDefinition* KyShaderTable::GetGameDefinitions() { return kGameShaders; }
