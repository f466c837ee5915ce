/*
 * Draws through the device fixture and reads pixels back, checking a clear and then a
 * flat-coloured quad.
 */
#include "tests/gl/GLTestSupport.h"

using namespace gltest;

namespace {

class Pipeline : public DeviceTest {};

TEST_F(Pipeline, ClearAndDiffuseQuad) {
    Clear(0xFF102030);
    EXPECT_ARGB(0xFF102030, Pixel(3, 3), 0);
    // With lighting off, SELECTARG2 on colour and alpha passes the vertex colour through, alpha
    // included, to every corner.
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    DrawQuad(0x80405060);
    EXPECT_ARGB(0x80405060, Pixel(0, 0), 0);
    EXPECT_ARGB(0x80405060, Pixel(7, 7), 0);
}

}  // namespace
