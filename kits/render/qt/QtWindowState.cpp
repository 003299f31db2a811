#include "kits/render/qt/QtWindowState.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <QCoreApplication>

#include "kits/interface/ListView.h"
#include "kits/interface/ScrollBar.h"
#include "kits/interface/ScrollView.h"
#include "kits/interface/TextView.h"
#include "kits/interface/View.h"
#include "kits/interface/Window.h"
#include "kits/render/qt/QtRenderer.h"
#include "kits/render/qt/QtViewMirrors.h"
#include "kits/render/qt/QtWindowPeer.h"
#include "kits/render/qt/QtWindowWidget.h"

namespace {

QRect ToQRect(BRect frame) {
    const int left = static_cast<int>(std::lround(frame.left));
    const int top = static_cast<int>(std::lround(frame.top));
    return QRect(left, top, static_cast<int>(std::lround(frame.right)) - left + 1,
                 static_cast<int>(std::lround(frame.bottom)) - top + 1);
}

Qt::WindowFlags FlagsFor(BWindow* window) {
    Qt::WindowFlags flags = Qt::Window;
    switch (window->Look()) {
    case B_MODAL_WINDOW_LOOK:
        flags = Qt::Dialog;
        break;
    case B_FLOATING_WINDOW_LOOK:
        flags = Qt::Tool;
        break;
    case B_NO_BORDER_WINDOW_LOOK:
        flags = Qt::Window | Qt::FramelessWindowHint;
        break;
    default:
        break;
    }
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
    if ((window->Flags() & B_NOT_CLOSABLE) == 0)
        flags |= Qt::WindowCloseButtonHint;
    if ((window->Flags() & (B_NOT_ZOOMABLE | B_NOT_RESIZABLE)) == 0)
        flags |= Qt::WindowMaximizeButtonHint;
    if ((window->Flags() & B_NOT_MINIMIZABLE) == 0)
        flags |= Qt::WindowMinimizeButtonHint;
    return flags;
}

bool ShowsBarsItself(BView* view) {
    return dynamic_cast<BListView*>(view) != nullptr || dynamic_cast<BTextView*>(view) != nullptr;
}

} // namespace

kits::qt::WindowState::WindowState(PeerLink* link) : link_(link) {}

kits::qt::WindowState::~WindowState() {
    mirrors_.clear();
    delete top_.data();
}

QWidget* kits::qt::WindowState::WidgetFor(uint64 token) const {
    auto found = mirrors_.find(token);
    return found != mirrors_.end() ? found->second->Widget() : nullptr;
}

QWidget* kits::qt::WindowState::TopWidget() const {
    return top_.data();
}

kits::qt::ViewMirror* kits::qt::WindowState::Mirror(uint64 token) const {
    const auto found = mirrors_.find(token);
    return found != mirrors_.end() ? found->second.get() : nullptr;
}

bool kits::qt::WindowState::ClaimShortcut(char letter, uint32 modifiers, uint64 token) {
    const auto key = std::make_pair(static_cast<char>(std::toupper(letter)), modifiers);
    return shortcuts_.emplace(key, token).first->second == token;
}

void kits::qt::WindowState::ApplyPendingInput(BWindow* window) {
    applying_ = true;
    for (auto& [token, mirror] : mirrors_) {
        if (BView* view = window->FindViewByToken(token))
            mirror->ApplyPendingInput(view);
    }
    applying_ = false;
    std::vector<BMessage> held = std::move(held_);
    held_.clear();
    for (BMessage& message : held)
        (void)window->PostMessage(&message);
}

bool kits::qt::WindowState::HasPendingInput() const {
    if (applying_)
        return false;
    if (!held_.empty())
        return true;
    return std::any_of(mirrors_.begin(), mirrors_.end(),
                       [](const auto& entry) { return entry.second->HasPendingInput(); });
}

void kits::qt::WindowState::HoldBehindInput(const BMessage& message) {
    held_.push_back(message);
}

void kits::qt::WindowState::Sync(BWindow* window) {
    syncPass_++;
    if (top_ == nullptr) {
        top_ = new WindowWidget(link_);
        top_->setWindowFlags(FlagsFor(window));
        if (window->Feel() == B_MODAL_APP_WINDOW_FEEL || window->Feel() == B_MODAL_ALL_WINDOW_FEEL)
            top_->setWindowModality(Qt::ApplicationModal);
        lastFrame_ = BRect();
    }
    top_->SetClosable((window->Flags() & B_NOT_CLOSABLE) == 0);
    const QString title = QString::fromUtf8(window->Title());
    if (top_->windowTitle() != title)
        top_->setWindowTitle(title);
    const BRect frame = window->Frame();
    if (frame != lastFrame_) {
        lastFrame_ = frame;
        const QRect geometry = ToQRect(frame);
        top_->SetModelGeometry(geometry);
        if ((window->Flags() & B_NOT_RESIZABLE) != 0)
            top_->setFixedSize(geometry.size());
        top_->setGeometry(geometry);
    }
    QPalette palette = top_->palette();
    palette.setColor(QPalette::Window, ToQColor(window->TopView()->ViewColor()));
    top_->setPalette(palette);

    BView* root = window->TopView();
    std::vector<uint64> order;
    for (int32 i = 0; i < root->CountChildren(); i++) {
        SyncView(root->ChildAt(i), top_, root);
        order.push_back(root->ChildAt(i)->Token());
    }
    if (order != topOrder_) {
        topOrder_ = order;
        for (uint64 token : order) {
            if (QWidget* widget = mirrors_[token]->Widget())
                widget->raise();
        }
    }
    std::erase_if(mirrors_,
                  [this](const auto& entry) { return entry.second->seenPass != syncPass_; });

    const bool hidden = window->IsHidden();
    if (hidden && top_->isVisible()) {
        top_->hide();
    } else if (!hidden && !top_->isVisible()) {
        top_->show();
        // A window the program shows comes up in front, as the last one shown.
        top_->raise();
        top_->activateWindow();
        // Each widget shown asks for a repaint later; taken now, they join
        // the window's first paint instead of making a second one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
        shownOnce_ = true;
    }
}

void kits::qt::WindowState::SyncView(BView* view, QWidget* parentWidget, BView* parentView) {
    std::unique_ptr<ViewMirror>& slot = mirrors_[view->Token()];
    if (slot == nullptr || slot->Widget() == nullptr)
        slot = CreateMirror(view, this, parentWidget);
    ViewMirror* mirror = slot.get();
    mirror->seenPass = syncPass_;
    QWidget* widget = mirror->Widget();
    if (widget->parentWidget() != parentWidget)
        widget->setParent(parentWidget);

    BRect frame = view->Frame();
    const BRect parentBounds = parentView->Bounds();
    frame.OffsetBy(-parentBounds.left, -parentBounds.top);
    bool hidden = view->IsHidden();
    if (auto* scroll = dynamic_cast<BScrollView*>(parentView)) {
        BView* target = scroll->Target();
        if (target == view && ShowsBarsItself(view)) {
            if (scroll->ScrollBar(B_VERTICAL) != nullptr)
                frame.right += B_V_SCROLL_BAR_WIDTH;
            if (scroll->ScrollBar(B_HORIZONTAL) != nullptr)
                frame.bottom += B_H_SCROLL_BAR_HEIGHT;
        }
        if (dynamic_cast<BScrollBar*>(view) != nullptr && target != nullptr &&
            ShowsBarsItself(target))
            hidden = true;
    }
    const QRect geometry = ToQRect(frame);
    if (widget->geometry() != geometry)
        widget->setGeometry(geometry);
    mirror->Update(view);
    if (widget->isHidden() != hidden)
        widget->setVisible(!hidden);

    std::vector<uint64> order;
    for (int32 i = 0; i < view->CountChildren(); i++) {
        SyncView(view->ChildAt(i), mirror->ChildParent(), view);
        order.push_back(view->ChildAt(i)->Token());
    }
    if (order != mirror->childOrder) {
        mirror->childOrder = order;
        for (uint64 token : order) {
            if (QWidget* child = mirrors_[token]->Widget())
                child->raise();
        }
    }
}
