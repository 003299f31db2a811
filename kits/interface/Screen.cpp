#include "interface/Screen.h"

#include "interface/Renderer.h"

BScreen::BScreen(BWindow*) {}

BRect BScreen::Frame() const {
    return kits::CurrentRenderer().ScreenFrame();
}
