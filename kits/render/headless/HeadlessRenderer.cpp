// The renderer for tests and tools: windows exist only as their models.
// Text is measured with the advance widths of the DejaVu fonts the Qt
// renderer uses, so layouts come out the same under both.

#include <memory>

#include "kits/interface/FontTables.h"
#include "kits/interface/Renderer.h"

namespace {

class HeadlessRenderer : public kits::Renderer {
public:
    std::unique_ptr<kits::WindowPeer> CreatePeer(BWindow*) override { return nullptr; }

    float StringWidth(const BFont& font, const char* text, int32 length) override {
        return kits::ApproximateStringWidth(font, text, length);
    }

    void GetHeight(const BFont& font, font_height* height) override {
        kits::ApproximateHeight(font, height);
    }

    BRect ScreenFrame() override { return BRect(0, 0, 1023, 767); }
    bool IsRendererThread() override { return false; }
    void RunUntil(const std::function<bool()>&) override {}
};

} // namespace

kits::Renderer& kits::CurrentRenderer() {
    static HeadlessRenderer renderer;
    return renderer;
}
