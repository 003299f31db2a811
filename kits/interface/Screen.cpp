#include "kits/interface/Screen.h"

#include "kits/interface/Renderer.h"

BScreen::BScreen(BWindow*) {}

BRect BScreen::Frame() const {
    return kits::CurrentRenderer().ScreenFrame();
}
