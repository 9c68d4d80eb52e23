#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "bench/KyBenchData.h"
#include "bench/KyBenchNullRenderer.h"
#include "engine/anim/KyVxaMesh.h"
#include "engine/render/PlatformDirectX.h"
#include "engine/render/PlatformRenderer.h"
#include "engine/render/PlatformShader.h"
#include "engine/resource/KyResourceManager.h"
#include "platform/gfx/PlatformGfxGLSystem.h"
#include "platform/window/PlatformWindow.h"

// A renderer with the game's shaders on an OpenGL device in a 1280 x 720
// window of SDL's offscreen video driver (no display server needed). Without
// OpenGL 3.3 it is not made, and `error` says why.
struct KyBenchGLRenderer
{
    // `dataFile`: a file of the game's data (found beside the sources) whose
    // folder is scanned; `title`: the window's.
    KyBenchGLRenderer(const char* dataFile, const char* title)
    {
        const std::string data = KyBenchData::FindDataFolder(dataFile);
        KyResourceManager::GetInstance()->ScanForResources(data.c_str(), data.c_str(), 0);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        const char* reason = "";
        if (!PlatformWindow::InitVideo(&reason))
        {
            error = std::string("no offscreen video: ") + (reason != nullptr ? reason : "");
            return;
        }
        videoUp = true;
        if (!window.Create(title, 0, 0, 1280, 720, PlatformWindow::kWindowed) || !window.HasOpenGL())
        {
            error = "the offscreen window has no OpenGL";
            return;
        }
        PlatformShader::SetConstantRegistrationCallback(&KyVxaMesh::DeclareShaderConstants);
        auto* system = new PlatformGfxGLSystem();
        PlatformDirectX::Create(system);
        deviceUp = true;
        PlatformDirectX::SetPresentParameters(1280, 720, true, 0, false, PlatformAntialiasingMode{0, 0});
        if (!PlatformDirectX::CreateDevice(&window, 0, PlatformDirectX::GetPresentParameters()))
        {
            error = std::string("no OpenGL 3.3 device: ") + system->GetLastError();
            return;
        }
        renderer = std::make_unique<PlatformRenderer>();
        if (!renderer->InitShaders(KyBenchNullRenderer::GameViewParams()))
        {
            error = "the game's shaders did not build on OpenGL";
            renderer.reset();
        }
    }
    ~KyBenchGLRenderer()
    {
        renderer.reset();
        if (deviceUp)
            PlatformDirectX::Destroy();
        PlatformShader::SetConstantRegistrationCallback(nullptr);
        window.Destroy();
        if (videoUp)
            PlatformWindow::QuitVideo();
    }

    PlatformWindow window;
    std::unique_ptr<PlatformRenderer> renderer;
    std::string error;
    bool videoUp = false;
    bool deviceUp = false;
};
