// A program window stand-in for the graphics tests: a surface, its port and a
// root area over it, on a fresh buffer heap.
#pragma once

#include <gtest/gtest.h>

#include "base/Buffer.h"
#include "platform/Painter.h"
#include "shell/Graphics.h"
#include "shell/GraphicsOutput.h"

class GraphicsFixture : public testing::Test {
 protected:
  void SetUp() override { Open(200, 100); }
  void TearDown() override {
    DisposeRoot_Graphics(host);
    ResetPictureState_Graphics();
    Shutdown_Buffer();
  }
  void Open(int32_t w, int32_t h) {
    InitModule_Buffer();
    ASSERT_TRUE(Initialize_Graphics());
    ASSERT_TRUE(Create_Surface(surface, w, h));
    Open_Painter(port, &surface);
    host.port = &port;
    root = CreateRoot_Graphics(host, 22, 12);
    ASSERT_NE(root, nullptr);
  }
  Pixel At(int32_t x, int32_t y) const { return GetPixel_Surface(surface, x, y); }
  int Count(Pixel p, Rect r) const {
    int n = 0;
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x) n += At(x, y) == p;
    return n;
  }
  int Ink() const { return surface.width * surface.height - Count(kWhitePixel, surface.Bounds()); }

  Surface surface;
  Port port;
  GraphicsHost host;
  GraphicsWindow root = nullptr;
};
