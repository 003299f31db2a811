#include "kits/interface/Alert.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "kits/app/Invoker.h"
#include "kits/app/Message.h"
#include "kits/app/Messenger.h"
#include "kits/interface/Button.h"
#include "kits/interface/Renderer.h"
#include "kits/interface/Screen.h"
#include "kits/interface/TextView.h"
#include "kits/interface/UserInput.h"

namespace {

constexpr uint32 kButtonPressed = '_ALb';
constexpr float kWidth = 360;
constexpr float kTextLeft = 62;
constexpr float kMargin = 12;
constexpr float kButtonGap = 8;

// The strip along the left edge with the alert's sign.
class AlertIconView : public BView {
public:
    AlertIconView(BRect frame, alert_type type)
        : BView(frame, "_icon_", B_FOLLOW_TOP_BOTTOM | B_FOLLOW_LEFT, B_WILL_DRAW), type_(type) {
        SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
        BFont font(*be_bold_font);
        font.SetSize(22);
        SetFont(&font);
    }

    void Draw(BRect) override {
        const BRect bounds = Bounds();
        SetHighColor(make_color(190, 190, 190));
        FillRect(BRect(0, 0, 29, bounds.bottom));
        if (type_ == B_EMPTY_ALERT)
            return;
        rgb_color sign = make_color(64, 112, 200);
        const char* letter = "i";
        if (type_ == B_IDEA_ALERT) {
            sign = make_color(220, 180, 0);
            letter = "?";
        } else if (type_ == B_WARNING_ALERT) {
            sign = make_color(230, 150, 0);
            letter = "!";
        } else if (type_ == B_STOP_ALERT) {
            sign = make_color(200, 40, 40);
            letter = "!";
        }
        const BRect box(14, 12, 45, 43);
        SetHighColor(sign);
        FillRect(box);
        SetHighColor(make_color(40, 40, 40));
        StrokeRect(box);
        SetHighColor(make_color(255, 255, 255));
        DrawString(letter, BPoint(box.left + (box.Width() - StringWidth(letter)) / 2 + 1, 36));
    }

private:
    alert_type type_;
};

// Lines the text takes when wrapped at width in the plain font.
int32 CountWrappedLines(const char* text, float width) {
    int32 lines = 0;
    const char* line = text;
    while (true) {
        const char* end = std::strchr(line, '\n');
        std::string paragraph = end != nullptr ? std::string(line, end) : std::string(line);
        lines++;
        std::string current;
        size_t at = 0;
        while (at < paragraph.size()) {
            size_t next = paragraph.find(' ', at);
            if (next == std::string::npos)
                next = paragraph.size();
            std::string candidate = current.empty()
                                        ? paragraph.substr(at, next - at)
                                        : current + " " + paragraph.substr(at, next - at);
            if (!current.empty() && be_plain_font->StringWidth(candidate.c_str()) > width) {
                lines++;
                current = paragraph.substr(at, next - at);
            } else {
                current = candidate;
            }
            at = next + 1;
        }
        if (end == nullptr)
            break;
        line = end + 1;
    }
    return lines;
}

} // namespace

struct BAlert::Shared {
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    int32 which = -1;
    std::unique_ptr<BInvoker> invoker;
    BMessenger messenger;
    BAlert* alert = nullptr;
    kits::OpenAlert shown;
    std::vector<uint64> buttonTokens;
};

namespace {

std::mutex sRegistryMutex;
std::vector<std::shared_ptr<BAlert::Shared>>& Registry() {
    static std::vector<std::shared_ptr<BAlert::Shared>> registry;
    return registry;
}

void Register(const std::shared_ptr<BAlert::Shared>& shared) {
    std::lock_guard<std::mutex> lock(sRegistryMutex);
    Registry().push_back(shared);
}

void Unregister(const BAlert::Shared* shared) {
    std::lock_guard<std::mutex> lock(sRegistryMutex);
    auto& registry = Registry();
    registry.erase(std::remove_if(registry.begin(), registry.end(),
                                  [shared](const auto& entry) { return entry.get() == shared; }),
                   registry.end());
}

} // namespace

BAlert::BAlert(const char* title, const char* text, const char* button0, const char* button1,
               const char* button2, button_width width, alert_type type)
    : BWindow(BRect(0, 0, kWidth - 1, 99), title, B_MODAL_WINDOW_LOOK, B_MODAL_APP_WINDOW_FEEL,
              B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_NOT_CLOSABLE | B_NOT_MINIMIZABLE |
                  B_ASYNCHRONOUS_CONTROLS),
      type_(type), shared_(std::make_shared<Shared>()) {
    shared_->shown.title = title != nullptr ? title : "";
    shared_->shown.text = text != nullptr ? text : "";
    for (const char* label : {button0, button1, button2}) {
        if (label == nullptr)
            break;
        shared_->shown.buttons.push_back(label);
    }
    Lock();
    Layout(width);
    Unlock();
}

BAlert::~BAlert() {
    Unregister(shared_.get());
    std::lock_guard<std::mutex> lock(shared_->mutex);
    if (!shared_->done) {
        shared_->done = true;
        shared_->answered.notify_all();
    }
}

void BAlert::Layout(button_width width) {
    const std::vector<std::string>& labels = shared_->shown.buttons;
    font_height height;
    be_plain_font->GetHeight(&height);
    const float lineHeight = std::ceil(height.ascent + height.descent + height.leading);
    // Measured a little narrower than the text view, whose renderer keeps margins.
    const float textWidth = kWidth - kTextLeft - kMargin - 8;
    const int32 lines = CountWrappedLines(shared_->shown.text.c_str(), textWidth);
    const float textBottom = kMargin + static_cast<float>(lines) * lineHeight + 3;
    const float buttonTop = std::max(textBottom, 43.0f) + kMargin;
    const float buttonHeight = lineHeight + 10;
    const float windowHeight = buttonTop + buttonHeight + kMargin;

    ResizeTo(kWidth - 1, windowHeight - 1);
    const BRect screen = BScreen(this).Frame();
    MoveTo(std::floor((screen.Width() - kWidth) / 2),
           std::floor(screen.Height() / 3 - windowHeight / 2));

    AddChild(new AlertIconView(BRect(0, 0, 49, windowHeight - 1), type_));
    const BRect textFrame(kTextLeft, kMargin, kWidth - 1 - kMargin, textBottom);
    textView_ =
        new BTextView(textFrame, "_tv_", textFrame.OffsetToCopy(0, 0), B_FOLLOW_ALL, B_WILL_DRAW);
    textView_->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    textView_->SetText(shared_->shown.text.c_str());
    textView_->MakeEditable(false);
    textView_->MakeSelectable(false);
    textView_->SetWordWrap(true);
    AddChild(textView_);

    std::vector<float> widths;
    float widest = 0;
    for (const std::string& label : labels) {
        const float labelWidth = std::ceil(be_plain_font->StringWidth(label.c_str())) + 24;
        widths.push_back(width == B_WIDTH_FROM_LABEL ? labelWidth : std::max(75.0f, labelWidth));
        widest = std::max(widest, widths.back());
    }
    float right = kWidth - 1 - kMargin;
    for (size_t i = labels.size(); i-- > 0;) {
        const float w = width == B_WIDTH_FROM_WIDEST ? widest : widths[i];
        BMessage* message = new BMessage(kButtonPressed);
        message->AddInt32("which", static_cast<int32>(i));
        auto* button =
            new BButton(BRect(right - w + 1, buttonTop, right, buttonTop + buttonHeight - 1),
                        "_button_", labels[i].c_str(), message, B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM);
        if (i + 1 == labels.size())
            button->MakeDefault(true);
        AddChild(button);
        buttons_.insert(buttons_.begin(), button);
        right -= w + kButtonGap;
    }
    for (BButton* button : buttons_)
        shared_->buttonTokens.push_back(button->Token());
}

int32 BAlert::Go() {
    std::shared_ptr<Shared> shared = shared_;
    shared->messenger = BMessenger(this);
    shared->alert = this;
    Register(shared);
    Show();
    // From here on the alert may be gone at any moment: only shared is used.
    kits::Renderer& renderer = kits::CurrentRenderer();
    if (renderer.IsRendererThread()) {
        renderer.RunUntil([&shared] {
            std::lock_guard<std::mutex> lock(shared->mutex);
            return shared->done;
        });
    }
    std::unique_lock<std::mutex> lock(shared->mutex);
    shared->answered.wait(lock, [&shared] { return shared->done; });
    return shared->which;
}

status_t BAlert::Go(BInvoker* invoker) {
    shared_->invoker.reset(invoker);
    shared_->messenger = BMessenger(this);
    shared_->alert = this;
    Register(shared_);
    Show();
    return B_OK;
}

void BAlert::SetShortcut(int32 index, char key) {
    if (index < 0 || index >= static_cast<int32>(buttons_.size()))
        return;
    shortcuts_.resize(buttons_.size(), 0);
    shortcuts_[static_cast<size_t>(index)] = key;
}

char BAlert::Shortcut(int32 index) const {
    if (index < 0 || index >= static_cast<int32>(shortcuts_.size()))
        return 0;
    return shortcuts_[static_cast<size_t>(index)];
}

BButton* BAlert::ButtonAt(int32 index) const {
    if (index < 0 || index >= static_cast<int32>(buttons_.size()))
        return nullptr;
    return buttons_[static_cast<size_t>(index)];
}

void BAlert::MessageReceived(BMessage* message) {
    if (message->what == kits::USER_KEY_DOWN) {
        const char* bytes = nullptr;
        if (message->FindString("bytes", &bytes) != B_OK || bytes[0] == '\0' || bytes[1] != '\0')
            return;
        for (size_t i = 0; i < shortcuts_.size(); i++) {
            if (shortcuts_[i] == bytes[0]) {
                BMessage press(kButtonPressed);
                press.AddInt32("which", static_cast<int32>(i));
                MessageReceived(&press);
                return;
            }
        }
        return;
    }
    if (message->what != kButtonPressed) {
        BWindow::MessageReceived(message);
        return;
    }
    int32 which = -1;
    message->FindInt32("which", &which);
    Unregister(shared_.get());
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        if (shared_->done)
            return;
        if (shared_->invoker != nullptr) {
            BMessage* model = shared_->invoker->Message();
            BMessage reply(model != nullptr ? *model : BMessage(kButtonPressed));
            reply.AddInt32("which", which);
            shared_->invoker->Invoke(&reply);
        }
        shared_->which = which;
        shared_->done = true;
        shared_->answered.notify_all();
    }
    Quit();
}

std::vector<kits::OpenAlert> kits::OpenAlerts() {
    std::lock_guard<std::mutex> lock(sRegistryMutex);
    std::vector<OpenAlert> result;
    for (const auto& shared : Registry())
        result.push_back(shared->shown);
    return result;
}

bool kits::PressAlertButton(const char* title, int32 index) {
    BMessenger messenger;
    uint64 token = 0;
    {
        std::lock_guard<std::mutex> lock(sRegistryMutex);
        for (const auto& shared : Registry()) {
            if (title != nullptr && shared->shown.title != title)
                continue;
            if (index < 0 || index >= static_cast<int32>(shared->buttonTokens.size()))
                return false;
            messenger = shared->messenger;
            token = shared->buttonTokens[static_cast<size_t>(index)];
            break;
        }
    }
    if (token == 0)
        return false;
    BMessage press(USER_INVOKE);
    press.AddInt64("view", static_cast<int64>(token));
    return messenger.SendMessage(&press) == B_OK;
}

BAlert* kits::OpenAlertWindow(const char* title) {
    std::lock_guard<std::mutex> lock(sRegistryMutex);
    for (const auto& shared : Registry()) {
        if (title == nullptr || shared->shown.title == title)
            return shared->alert;
    }
    return nullptr;
}
