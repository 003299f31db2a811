#include "kits/render/qt/QtViewMirrors.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <QAbstractScrollArea>
#include <QActionGroup>
#include <QCheckBox>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTimer>
#include <QToolTip>

#include "kits/app/Message.h"
#include "kits/interface/Box.h"
#include "kits/interface/Button.h"
#include "kits/interface/CheckBox.h"
#include "kits/interface/ListItem.h"
#include "kits/interface/ListView.h"
#include "kits/interface/Menu.h"
#include "kits/interface/MenuBar.h"
#include "kits/interface/MenuField.h"
#include "kits/interface/MenuItem.h"
#include "kits/interface/PopUpMenu.h"
#include "kits/interface/ScrollBar.h"
#include "kits/interface/ScrollView.h"
#include "kits/interface/StatusBar.h"
#include "kits/interface/TextControl.h"
#include "kits/interface/TextView.h"
#include "kits/interface/UserInput.h"
#include "kits/interface/Window.h"
#include "kits/render/qt/QtPainterContext.h"
#include "kits/render/qt/QtRenderer.h"
#include "kits/render/qt/QtWindowPeer.h"
#include "kits/render/qt/QtWindowState.h"

namespace kits::qt {

ViewMirror::~ViewMirror() {
    delete widget_.data();
}

namespace {

constexpr int kRetryDelayMs = 10;

void PostViewAction(PeerLink* link, uint32 what, uint64 token) {
    BMessage message(what);
    message.AddInt64("view", static_cast<int64>(token));
    PostToWindow(link, &message);
}

void SetBackground(QWidget* widget, rgb_color color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, ToQColor(color));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// A label's text in the view's high colour (a form marks a field in error so).
void SetLabelColor(QWidget* label, rgb_color color) {
    QPalette palette = label->palette();
    if (palette.color(QPalette::WindowText) == ToQColor(color))
        return;
    palette.setColor(QPalette::WindowText, ToQColor(color));
    label->setPalette(palette);
}

// Keeps the view's drawing state across a renderer's call of its hooks.
class DrawScope {
public:
    DrawScope(BView* view, DrawContext* context)
        : view_(view), high_(view->HighColor()), low_(view->LowColor()), pen_(view->PenLocation()) {
        view_->GetFont(&font_);
        view_->SetDrawContext(context);
    }
    ~DrawScope() {
        view_->SetDrawContext(nullptr);
        view_->SetHighColor(high_);
        view_->SetLowColor(low_);
        view_->MovePenTo(pen_);
    }
    DrawScope(const DrawScope&) = delete;
    DrawScope& operator=(const DrawScope&) = delete;

private:
    BView* view_;
    rgb_color high_;
    rgb_color low_;
    BPoint pen_;
    BFont font_;
};

float LineHeight(const BFont& font, float* ascent = nullptr) {
    font_height height;
    font.GetHeight(&height);
    if (ascent != nullptr)
        *ascent = height.ascent;
    return std::ceil(height.ascent + height.descent + height.leading);
}

// Draws the parts of a box, a scroll view's frame and a status bar that the
// views themselves leave to the platform.
void DrawDecorations(BView* view, QPainter* painter) {
    const BRect bounds = view->Bounds();
    const QRectF all(0, 0, bounds.Width() + 1, bounds.Height() + 1);
    painter->setRenderHint(QPainter::Antialiasing, false);
    if (auto* box = dynamic_cast<BBox*>(view)) {
        BFont font;
        box->GetFont(&font);
        float ascent = 0;
        const float line = LineHeight(font, &ascent);
        const float top = box->Label() != nullptr ? std::floor(line / 2) : 0;
        const QRectF frame(0, top, bounds.Width(), bounds.Height() - top);
        if (box->Border() == B_FANCY_BORDER) {
            painter->setPen(QPen(QColor(152, 152, 152), 0));
            painter->drawRect(frame.adjusted(0, 0, -1, -1));
            painter->setPen(QPen(QColor(255, 255, 255), 0));
            painter->drawRect(frame.adjusted(1, 1, 0, 0));
        } else if (box->Border() == B_PLAIN_BORDER) {
            painter->setPen(QPen(QColor(120, 120, 120), 0));
            painter->drawRect(frame);
        }
        if (box->Label() != nullptr) {
            const QString label = QString::fromUtf8(box->Label());
            painter->setFont(ToQFont(font));
            const qreal width = painter->fontMetrics().horizontalAdvance(label);
            painter->fillRect(QRectF(8, 0, width + 6, line), ToQColor(box->ViewColor()));
            painter->setPen(Qt::black);
            painter->drawText(QPointF(11, ascent), label);
        }
    } else if (auto* scroll = dynamic_cast<BScrollView*>(view)) {
        if (scroll->Border() != B_NO_BORDER) {
            painter->setPen(QPen(scroll->Border() == B_FANCY_BORDER ? QColor(130, 130, 130)
                                                                    : QColor(96, 96, 96),
                                 0));
            painter->drawRect(all.adjusted(0, 0, -1, -1));
        }
    } else if (auto* status = dynamic_cast<BStatusBar*>(view)) {
        BFont font;
        status->GetFont(&font);
        float ascent = 0;
        const float line = LineHeight(font, &ascent);
        painter->setFont(ToQFont(font));
        painter->setPen(Qt::black);
        const QString right =
            QString::fromUtf8(status->TrailingText()) + QString::fromUtf8(status->TrailingLabel());
        const qreal rightWidth = painter->fontMetrics().horizontalAdvance(right);
        // The left text gives way to the right one: elided, never under it.
        const qreal room = all.width() - rightWidth - 4 - (right.isEmpty() ? 0 : 8);
        const QString left = painter->fontMetrics().elidedText(
            QString::fromUtf8(status->Label()) + QString::fromUtf8(status->Text()), Qt::ElideMiddle,
            static_cast<int>(std::max<qreal>(0, room)));
        painter->drawText(QPointF(2, ascent + 1), left);
        painter->drawText(QPointF(all.width() - rightWidth - 2, ascent + 1), right);
        const qreal barTop = line + 4;
        const qreal barHeight =
            std::max<qreal>(4, std::min<qreal>(status->BarHeight(), all.height() - barTop - 1));
        const QRectF bar(0, barTop, all.width() - 1, barHeight);
        painter->fillRect(bar, QColor(250, 250, 250));
        const float max = status->MaxValue();
        const qreal share = max > 0 ? std::clamp(status->CurrentValue() / max, 0.0f, 1.0f) : 0;
        if (share > 0)
            painter->fillRect(
                QRectF(bar.left() + 1, bar.top() + 1, (bar.width() - 1) * share, bar.height() - 1),
                ToQColor(status->BarColor()));
        painter->setPen(QPen(QColor(120, 120, 120), 0));
        painter->drawRect(bar);
    }
}

// A view that draws itself: its picture is made under the window's lock
// during a sync and shown from a backing image.
class CanvasWidget : public QWidget {
public:
    CanvasWidget(QWidget* parent, PeerLink* link, uint64 token)
        : QWidget(parent), link_(link), token_(token) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    QImage image;
    // The view's bounds' left top: widget pixels plus this are view coordinates.
    QPointF origin;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (!image.isNull())
            painter.drawImage(0, 0, image);
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) {
            QWidget::mousePressEvent(event);
            return;
        }
        PostMouse(USER_MOUSE_DOWN, event);
    }

    // Without mouse tracking, moves arrive only while a button is held.
    void mouseMoveEvent(QMouseEvent* event) override {
        if ((event->buttons() & Qt::LeftButton) != 0)
            PostMouse(USER_MOUSE_MOVED, event);
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton)
            PostMouse(USER_MOUSE_UP, event);
    }

private:
    void PostMouse(uint32 what, QMouseEvent* event) {
        const QPointF where = event->position() + origin;
        BMessage message(what);
        message.AddInt64("view", static_cast<int64>(token_));
        message.AddFloat("where_x", static_cast<float>(where.x()));
        message.AddFloat("where_y", static_cast<float>(where.y()));
        PostToWindow(link_, &message);
    }

    PeerLink* link_;
    uint64 token_;
};

class CanvasMirror : public ViewMirror {
public:
    CanvasMirror(WindowState* state, uint64 token, QWidget* parent) : ViewMirror(state, token) {
        canvas_ = new CanvasWidget(parent, state->Link(), token);
        SetWidget(canvas_);
    }

    void Update(BView* view) override {
        const BRect viewBounds = view->Bounds();
        canvas_->origin = QPointF(viewBounds.left, viewBounds.top);
        const QSize size = canvas_->size();
        if (drawn_ && size == canvas_->image.size() && view->DrawCount() == drawCount_)
            return;
        QImage image(size, QImage::Format_RGB32);
        const rgb_color color = view->ViewColor();
        image.fill(color == B_TRANSPARENT_COLOR ? QColor(216, 216, 216) : ToQColor(color));
        {
            QPainter painter(&image);
            DrawDecorations(view, &painter);
            if ((view->Flags() & B_WILL_DRAW) != 0) {
                const BRect bounds = view->Bounds();
                painter.translate(-bounds.left, -bounds.top);
                QtPainterContext context(&painter);
                DrawScope scope(view, &context);
                view->Draw(bounds);
            }
        }
        canvas_->image = image;
        // Changes a Draw makes to the view do not ask for another picture.
        drawCount_ = view->DrawCount();
        drawn_ = true;
        canvas_->update();
    }

private:
    CanvasWidget* canvas_;
    uint32 drawCount_ = 0;
    bool drawn_ = false;
};

class ButtonMirror : public ViewMirror {
public:
    ButtonMirror(WindowState* state, uint64 token, QWidget* parent) : ViewMirror(state, token) {
        button_ = new QPushButton(parent);
        button_->setAutoDefault(false);
        SetWidget(button_);
        PeerLink* link = state->Link();
        QObject::connect(button_, &QPushButton::clicked,
                         [link, token] { PostViewAction(link, USER_INVOKE, token); });
    }

    void Update(BView* view) override {
        auto* button = static_cast<BButton*>(view);
        const QString label = QString::fromUtf8(button->Label());
        if (button_->text() != label)
            button_->setText(label);
        button_->setEnabled(button->IsEnabled());
        button_->setDefault(button->IsDefault());
    }

private:
    QPushButton* button_;
};

class CheckBoxMirror : public ViewMirror {
public:
    CheckBoxMirror(WindowState* state, uint64 token, QWidget* parent) : ViewMirror(state, token) {
        box_ = new QCheckBox(parent);
        box_->setAutoFillBackground(true);
        SetWidget(box_);
        PeerLink* link = state->Link();
        // Sent with the value the person made: the model takes it whatever
        // it held when the click was made.
        QObject::connect(box_, &QCheckBox::clicked, [link, token](bool checked) {
            BMessage message(USER_INVOKE);
            message.AddInt64("view", static_cast<int64>(token));
            message.AddInt32("value", checked ? B_CONTROL_ON : B_CONTROL_OFF);
            PostToWindow(link, &message);
        });
    }

    void Update(BView* view) override {
        auto* box = static_cast<BCheckBox*>(view);
        SetBackground(box_, box->ViewColor());
        SetLabelColor(box_, box->HighColor());
        const QString label = QString::fromUtf8(box->Label());
        if (box_->text() != label)
            box_->setText(label);
        const bool checked = box->Value() != B_CONTROL_OFF;
        if (box_->isChecked() != checked)
            box_->setChecked(checked);
        box_->setEnabled(box->IsEnabled());
    }

private:
    QCheckBox* box_;
};

class TextControlMirror : public ViewMirror {
public:
    TextControlMirror(WindowState* state, uint64 token, QWidget* parent)
        : ViewMirror(state, token) {
        container_ = new QWidget(parent);
        label_ = new QLabel(container_);
        edit_ = new QLineEdit(container_);
        SetWidget(container_);
        QObject::connect(edit_, &QLineEdit::textEdited, [this](const QString& text) {
            pending_ = text.toStdString();
            hasPending_ = true;
            lastModelText_ = pending_;
            RequestSync(state_->Link());
        });
        QObject::connect(edit_, &QLineEdit::returnPressed, [this] {
            enterPending_ = true;
            RequestSync(state_->Link());
        });
    }

    void ApplyPendingInput(BView* view) override {
        auto* control = static_cast<BTextControl*>(view);
        const bool typed = hasPending_;
        const bool entered = enterPending_;
        hasPending_ = false;
        enterPending_ = false;
        if (typed) {
            control->SetText(pending_.c_str());
            PostViewAction(state_->Link(), USER_TEXT_CHANGED, token_);
        }
        if (entered)
            PostViewAction(state_->Link(), USER_INVOKE, token_);
    }

    bool HasPendingInput() const override { return hasPending_ || enterPending_; }

    void Update(BView* view) override {
        auto* control = static_cast<BTextControl*>(view);
        SetBackground(container_, control->ViewColor());
        const QString label = QString::fromUtf8(control->Label());
        if (label_->text() != label)
            label_->setText(label);
        SetLabelColor(label_, control->HighColor());
        if (const QColor ground = ToQColor(control->TextView()->ViewColor());
            edit_->palette().color(QPalette::Base) != ground) {
            QPalette palette = edit_->palette();
            palette.setColor(QPalette::Base, ground);
            edit_->setPalette(palette);
        }
        const int width = container_->width();
        const int height = container_->height();
        const int divider = std::clamp(static_cast<int>(std::lround(control->Divider())), 0, width);
        label_->setGeometry(0, 0, divider, height);
        label_->setVisible(divider > 0);
        edit_->setGeometry(divider, 0, width - divider, height);
        const std::string text = control->Text();
        if (text != lastModelText_) {
            lastModelText_ = text;
            const QString value = QString::fromStdString(text);
            if (edit_->text() != value)
                edit_->setText(value);
        }
        edit_->setEchoMode(control->TextView()->IsTypingHidden() ? QLineEdit::Password
                                                                 : QLineEdit::Normal);
        container_->setEnabled(control->IsEnabled());
        // The model's focus reaches the screen when it moves here; the user
        // moves it on the screen alone.
        const bool focused = control->IsFocus();
        if (focused && !focusShown_)
            edit_->setFocus(Qt::OtherFocusReason);
        focusShown_ = focused;
    }

private:
    QWidget* container_;
    QLabel* label_;
    QLineEdit* edit_;
    std::string lastModelText_;
    std::string pending_;
    bool hasPending_ = false;
    bool enterPending_ = false;
    bool focusShown_ = false;
};

// The scroll view around view, when view is its target and the view shows
// the bars itself.
BScrollView* ScrollingParent(BView* view) {
    auto* scroll = dynamic_cast<BScrollView*>(view->Parent());
    return scroll != nullptr && scroll->Target() == view ? scroll : nullptr;
}

void SetBarPolicies(QAbstractScrollArea* area, BView* view) {
    BScrollView* scroll = ScrollingParent(view);
    const bool vertical = scroll != nullptr && scroll->ScrollBar(B_VERTICAL) != nullptr;
    const bool horizontal = scroll != nullptr && scroll->ScrollBar(B_HORIZONTAL) != nullptr;
    area->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    area->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

class TextViewMirror : public ViewMirror {
public:
    TextViewMirror(WindowState* state, uint64 token, QWidget* parent) : ViewMirror(state, token) {
        edit_ = new QTextEdit(parent);
        edit_->setFrameShape(QFrame::NoFrame);
        edit_->setUndoRedoEnabled(false);
        edit_->document()->setDocumentMargin(0);
        SetWidget(edit_);
    }

    bool ScrollsItself() const override { return true; }

    void Update(BView* view) override {
        auto* text = static_cast<BTextView*>(view);
        QPalette palette = edit_->palette();
        palette.setColor(QPalette::Base, ToQColor(text->ViewColor()));
        edit_->setPalette(palette);
        edit_->setReadOnly(!text->IsEditable());
        // A read-only view shows no caret, so nothing blinks in an idle log.
        Qt::TextInteractionFlags flags = Qt::NoTextInteraction;
        if (text->IsSelectable())
            flags |= Qt::TextSelectableByMouse;
        if (text->IsEditable())
            flags |= Qt::TextEditorInteraction;
        edit_->setTextInteractionFlags(flags);
        edit_->setLineWrapMode(text->DoesWordWrap() ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
        SetBarPolicies(edit_, view);
        const BRect rect = text->TextRect();
        QTextFrameFormat root = edit_->document()->rootFrame()->frameFormat();
        if (root.leftMargin() != rect.left || root.topMargin() != rect.top) {
            root.setLeftMargin(std::max(0.0f, rect.left) + 2);
            root.setTopMargin(std::max(0.0f, rect.top) + 1);
            root.setRightMargin(2);
            edit_->document()->rootFrame()->setFrameFormat(root);
        }
        QTextOption option = edit_->document()->defaultTextOption();
        const Qt::Alignment align = text->Alignment() == B_ALIGN_RIGHT    ? Qt::AlignRight
                                    : text->Alignment() == B_ALIGN_CENTER ? Qt::AlignHCenter
                                                                          : Qt::AlignLeft;
        if (option.alignment() != align) {
            option.setAlignment(align);
            edit_->document()->setDefaultTextOption(option);
        }
        CopyText(text);
        if (text->ScrollRequests() != scrollRequests_) {
            scrollRequests_ = text->ScrollRequests();
            edit_->moveCursor(QTextCursor::End);
            edit_->ensureCursorVisible();
        }
    }

private:
    void CopyText(BTextView* text) {
        const uint64 trimmed = text->TrimmedBytes() - trimmedBytes_;
        if (text->EditCount() != editCount_ || !copiedOnce_ ||
            trimmed > static_cast<uint64>(copied_)) {
            if (!edit_->document()->isEmpty())
                edit_->clear();
            copied_ = 0;
            editCount_ = text->EditCount();
            copiedOnce_ = true;
        } else if (trimmed > 0) {
            // Whole lines went from the front, all of them copied before:
            // drop as many blocks, and the rest stays laid out.
            QTextCursor front(edit_->document());
            front.movePosition(QTextCursor::Start);
            front.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor,
                               static_cast<int>(text->TrimmedLines() - trimmedLines_));
            front.removeSelectedText();
            copied_ -= static_cast<int32>(trimmed);
        }
        trimmedLines_ = text->TrimmedLines();
        trimmedBytes_ = text->TrimmedBytes();
        const int32 length = text->TextLength();
        if (copied_ >= length)
            return;
        const std::vector<text_style_run>& runs = text->StyleRuns();
        QTextCursor cursor(edit_->document());
        cursor.movePosition(QTextCursor::End);
        for (size_t i = 0; i < runs.size(); i++) {
            const int32 start = std::max(runs[i].offset, copied_);
            const int32 end = i + 1 < runs.size() ? runs[i + 1].offset : length;
            if (end <= start)
                continue;
            QTextCharFormat format;
            format.setFont(ToQFont(runs[i].font));
            format.setForeground(ToQColor(runs[i].color));
            cursor.insertText(QString::fromUtf8(text->Text() + start, end - start), format);
        }
        copied_ = length;
    }

    QTextEdit* edit_;
    uint32 editCount_ = 0;
    uint32 trimmedLines_ = 0;
    uint64 trimmedBytes_ = 0;
    bool copiedOnce_ = false;
    int32 copied_ = 0;
    uint32 scrollRequests_ = 0;
};

void FillMenu(QMenu* target, BMenu* menu, WindowState* state);

// The keys held, as the model names them.
int32 ModifiersOf(Qt::KeyboardModifiers keys) {
    int32 modifiers = 0;
    if (keys.testFlag(Qt::ShiftModifier))
        modifiers |= B_SHIFT_KEY;
    if (keys.testFlag(Qt::ControlModifier))
        modifiers |= B_COMMAND_KEY;
    if (keys.testFlag(Qt::AltModifier))
        modifiers |= B_OPTION_KEY;
    return modifiers;
}

// A list whose rows are drawn by their items, only those in view, each
// time the viewport paints.
class ListWidget : public QAbstractScrollArea {
public:
    ListWidget(QWidget* parent, PeerLink* link, uint64 token)
        : QAbstractScrollArea(parent), link_(link), token_(token) {
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::StrongFocus);
        viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    }

    void SetBackground(QColor color) { background_ = color; }

    // The height of all rows; the scroll range follows it and the viewport.
    void SetContentHeight(int height) {
        contentHeight_ = height;
        UpdateRange();
    }

protected:
    // The viewport gets its size only when the widget is laid out, which may
    // come after the sync that set the rows.
    void resizeEvent(QResizeEvent* event) override {
        QAbstractScrollArea::resizeEvent(event);
        UpdateRange();
    }

    void paintEvent(QPaintEvent*) override {
        const QSize size = viewport()->size();
        const int scroll = verticalScrollBar()->value();
        const bool drawn = WithWindowLocked(link_, [&](BWindow* window) {
            auto* list = dynamic_cast<BListView*>(window->FindViewByToken(token_));
            if (list == nullptr)
                return;
            QImage image(size, QImage::Format_RGB32);
            image.fill(ToQColor(list->ViewColor()));
            {
                QPainter painter(&image);
                painter.translate(0, -scroll);
                QtPainterContext context(&painter);
                DrawScope scope(list, &context);
                list->Draw(BRect(0, static_cast<float>(scroll),
                                 static_cast<float>(size.width() - 1),
                                 static_cast<float>(scroll + size.height() - 1)));
            }
            cache_ = image;
        });
        if (!drawn) {
            // A worker holds the window: show the last picture, try again soon.
            QPointer<QWidget> target = viewport();
            QTimer::singleShot(kRetryDelayMs, target, [target] {
                if (target != nullptr)
                    target->update();
            });
        }
        QPainter painter(viewport());
        if (cache_.isNull())
            painter.fillRect(rect(), background_);
        else
            painter.drawImage(0, 0, cache_);
    }

    void scrollContentsBy(int, int) override { viewport()->update(); }

    // A focused list keeps Control+A from the window's menus.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride &&
            static_cast<QKeyEvent*>(event)->matches(QKeySequence::SelectAll)) {
            event->accept();
            return true;
        }
        return QAbstractScrollArea::event(event);
    }

    // The row under the pointer names its tool tip; a worker holding the
    // window shows none this time.
    bool viewportEvent(QEvent* event) override {
        if (event->type() != QEvent::ToolTip)
            return QAbstractScrollArea::viewportEvent(event);
        auto* help = static_cast<QHelpEvent*>(event);
        const float y = static_cast<float>(help->pos().y() + verticalScrollBar()->value());
        std::string text;
        (void)WithWindowLocked(link_, [&](BWindow* window) {
            auto* list = dynamic_cast<BListView*>(window->FindViewByToken(token_));
            if (list == nullptr)
                return;
            if (BListItem* item = list->ItemAt(list->IndexOf(BPoint(0, y))))
                text = item->ToolTip();
        });
        if (text.empty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), QString::fromStdString(text), viewport());
        return true;
    }

    void mousePressEvent(QMouseEvent* event) override {
        setFocus();
        if (event->button() == Qt::RightButton) {
            BMessage message(USER_CONTEXT_ROW);
            message.AddInt64("view", static_cast<int64>(token_));
            message.AddFloat("x", static_cast<float>(event->position().x()));
            message.AddFloat(
                "y", static_cast<float>(event->position().y() + verticalScrollBar()->value()));
            PostToWindow(link_, &message);
            return;
        }
        if (event->button() != Qt::LeftButton)
            return;
        PostRow(USER_SELECT_ROW, event->position().y(), ModifiersOf(event->modifiers()));
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton)
            PostRow(USER_INVOKE_ROW, event->position().y());
    }

    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::SelectAll)) {
            PostViewAction(link_, USER_SELECT_ALL, token_);
            return;
        }
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            PostViewAction(link_, USER_INVOKE_SELECTION, token_);
            return;
        }
        int32 delta = 0;
        const int32 page = std::max(1, viewport()->height() / 16);
        switch (event->key()) {
        case Qt::Key_Up:
            delta = -1;
            break;
        case Qt::Key_Down:
            delta = 1;
            break;
        case Qt::Key_PageUp:
            delta = -page;
            break;
        case Qt::Key_PageDown:
            delta = page;
            break;
        case Qt::Key_Delete: {
            BMessage key(USER_KEY_DOWN);
            key.AddInt64("view", static_cast<int64>(token_));
            key.AddString("bytes", "\x7f");
            PostToWindow(link_, &key);
            return;
        }
        default:
            QAbstractScrollArea::keyPressEvent(event);
            return;
        }
        BMessage message(USER_MOVE_SELECTION);
        message.AddInt64("view", static_cast<int64>(token_));
        message.AddInt32("delta", delta);
        message.AddInt32("modifiers", ModifiersOf(event->modifiers()));
        PostToWindow(link_, &message);
    }

private:
    void UpdateRange() {
        const int height = viewport()->height();
        verticalScrollBar()->setRange(0, std::max(0, contentHeight_ - height));
        verticalScrollBar()->setPageStep(std::max(1, height));
    }

    void PostRow(uint32 what, qreal y, int32 modifiers = 0) {
        BMessage message(what);
        message.AddInt64("view", static_cast<int64>(token_));
        message.AddFloat("y", static_cast<float>(y + verticalScrollBar()->value()));
        if (what == USER_SELECT_ROW)
            message.AddInt32("modifiers", modifiers);
        PostToWindow(link_, &message);
    }

    PeerLink* link_;
    uint64 token_;
    QImage cache_;
    QColor background_ = Qt::white;
    int contentHeight_ = 0;
};

class ListMirror : public ViewMirror {
public:
    ListMirror(WindowState* state, uint64 token, QWidget* parent) : ViewMirror(state, token) {
        list_ = new ListWidget(parent, state->Link(), token);
        SetWidget(list_);
    }

    bool ScrollsItself() const override { return true; }

    void Update(BView* view) override {
        auto* list = static_cast<BListView*>(view);
        SetBarPolicies(list_, view);
        list_->SetBackground(ToQColor(list->ViewColor()));
        const int viewport = list_->viewport()->height();
        list_->SetContentHeight(static_cast<int>(std::ceil(list->ItemsHeight())));
        QScrollBar* bar = list_->verticalScrollBar();
        bar->setSingleStep(list->IsEmpty() ? 16 : static_cast<int>(list->ItemAt(0)->Height()));
        list_->horizontalScrollBar()->setRange(0, 0);
        if (list->ScrollRequests() != scrollRequests_) {
            scrollRequests_ = list->ScrollRequests();
            const BRect row = list->ItemFrame(list->ScrollTarget());
            if (row.IsValid()) {
                if (row.top < bar->value())
                    bar->setValue(static_cast<int>(row.top));
                else if (row.bottom >= bar->value() + viewport)
                    bar->setValue(static_cast<int>(row.bottom) - viewport + 1);
            }
        }
        if (list->ItemsChangeCount() != itemsChange_ || list->DrawCount() != drawCount_) {
            itemsChange_ = list->ItemsChangeCount();
            drawCount_ = list->DrawCount();
            list_->viewport()->update();
        }
        if (list->ContextMenuRequests() != contextRequests_) {
            // A request older than this mirror is not shown.
            const bool seen = contextRequests_ != ~0u;
            contextRequests_ = list->ContextMenuRequests();
            if (seen && list->ContextMenu() != nullptr)
                ShowContextMenu(list);
        }
    }

private:
    void ShowContextMenu(BListView* list) {
        if (menu_ == nullptr)
            menu_ = new QMenu(list_);
        menu_->clear();
        FillMenu(menu_, list->ContextMenu(), state_);
        const BPoint where = list->ContextMenuPoint();
        const QPoint local(static_cast<int>(where.x),
                           static_cast<int>(where.y) - list_->verticalScrollBar()->value());
        menu_->popup(list_->viewport()->mapToGlobal(local));
    }

    ListWidget* list_;
    QPointer<QMenu> menu_;
    uint32 contextRequests_ = ~0u;
    uint32 scrollRequests_ = 0;
    uint32 itemsChange_ = ~0u;
    uint32 drawCount_ = ~0u;
};

// A text describing a menu's items, to notice when the Qt menu must be
// built again.
std::string MenuSignature(BMenu* menu) {
    std::string signature;
    for (int32 i = 0; i < menu->CountItems(); i++) {
        BMenuItem* item = menu->ItemAt(i);
        uint32 modifiers = 0;
        const char shortcut = item->Shortcut(&modifiers);
        signature += std::to_string(item->Token()) + '|' + item->Label() + '|' +
                     (item->IsMarked() ? 'm' : '-') + (item->IsEnabled() ? 'e' : '-') +
                     (item->IsSeparator() ? 's' : '-') + shortcut + std::to_string(modifiers);
        if (item->Submenu() != nullptr)
            signature += '{' + MenuSignature(item->Submenu()) + '}';
        signature += ';';
    }
    return signature + (menu->IsEnabled() ? "E" : "D");
}

void FillMenu(QMenu* target, BMenu* menu, WindowState* state) {
    PeerLink* link = state->Link();
    QActionGroup* group = nullptr;
    if (menu->IsRadioMode()) {
        group = new QActionGroup(target);
        group->setExclusive(true);
    }
    for (int32 i = 0; i < menu->CountItems(); i++) {
        BMenuItem* item = menu->ItemAt(i);
        if (item->IsSeparator()) {
            target->addSeparator();
            continue;
        }
        if (item->Submenu() != nullptr) {
            QMenu* sub = target->addMenu(QString::fromUtf8(item->Label()));
            FillMenu(sub, item->Submenu(), state);
            sub->setEnabled(item->IsEnabled());
            continue;
        }
        QString label = QString::fromUtf8(item->Label());
        uint32 modifiers = 0;
        const char letter = item->Shortcut(&modifiers);
        QAction* action = target->addAction(label);
        if (letter != 0) {
            QKeyCombination keys(Qt::ControlModifier,
                                 static_cast<Qt::Key>(QChar(letter).toUpper().unicode()));
            if ((modifiers & B_SHIFT_KEY) != 0)
                keys = QKeyCombination(keys.keyboardModifiers() | Qt::ShiftModifier, keys.key());
            if ((modifiers & B_OPTION_KEY) != 0)
                keys = QKeyCombination(keys.keyboardModifiers() | Qt::AltModifier, keys.key());
            const QKeySequence sequence(keys);
            if (state->ClaimShortcut(letter, modifiers, item->Token())) {
                action->setShortcut(sequence);
            } else {
                // The first item with these keys gets them; the menu still
                // shows the letter this item was given.
                action->setText(label + '\t' + sequence.toString(QKeySequence::NativeText));
            }
        }
        action->setEnabled(item->IsEnabled() && menu->IsEnabled());
        if (group != nullptr || item->IsMarked()) {
            action->setCheckable(true);
            action->setChecked(item->IsMarked());
            if (group != nullptr)
                group->addAction(action);
        }
        const uint64 token = item->Token();
        QObject::connect(action, &QAction::triggered, [link, token] {
            BMessage message(USER_PICK);
            message.AddInt64("item", static_cast<int64>(token));
            PostToWindow(link, &message);
        });
    }
}

class MenuBarMirror : public ViewMirror {
public:
    MenuBarMirror(WindowState* state, uint64 token, QWidget* parent) : ViewMirror(state, token) {
        bar_ = new QMenuBar(parent);
        bar_->setNativeMenuBar(false);
        SetWidget(bar_);
    }

    void Update(BView* view) override {
        auto* menu = static_cast<BMenuBar*>(view);
        const std::string signature = MenuSignature(menu);
        if (signature == signature_)
            return;
        signature_ = signature;
        bar_->clear();
        PeerLink* link = state_->Link();
        for (int32 i = 0; i < menu->CountItems(); i++) {
            BMenuItem* item = menu->ItemAt(i);
            if (item->Submenu() != nullptr) {
                QMenu* sub = bar_->addMenu(QString::fromUtf8(item->Label()));
                FillMenu(sub, item->Submenu(), state_);
                sub->setEnabled(item->IsEnabled());
                continue;
            }
            QAction* action = bar_->addAction(QString::fromUtf8(item->Label()));
            const uint64 itemToken = item->Token();
            QObject::connect(action, &QAction::triggered, [link, itemToken] {
                BMessage message(USER_PICK);
                message.AddInt64("item", static_cast<int64>(itemToken));
                PostToWindow(link, &message);
            });
        }
    }

private:
    QMenuBar* bar_;
    std::string signature_;
};

class MenuFieldMirror : public ViewMirror {
public:
    MenuFieldMirror(WindowState* state, uint64 token, QWidget* parent) : ViewMirror(state, token) {
        container_ = new QWidget(parent);
        label_ = new QLabel(container_);
        button_ = new QPushButton(container_);
        button_->setStyleSheet("QPushButton { text-align: left; padding-left: 6px; }");
        menu_ = new QMenu(button_);
        button_->setMenu(menu_);
        SetWidget(container_);
    }

    void Update(BView* view) override {
        auto* field = static_cast<BMenuField*>(view);
        SetBackground(container_, field->ViewColor());
        const QString label = QString::fromUtf8(field->Label());
        if (label_->text() != label)
            label_->setText(label);
        SetLabelColor(label_, field->HighColor());
        const int width = container_->width();
        const int height = container_->height();
        const int divider = std::clamp(static_cast<int>(std::lround(field->Divider())), 0, width);
        label_->setGeometry(0, 0, divider, height);
        label_->setVisible(divider > 0);
        const QString shown = field->MenuItem() != nullptr
                                  ? QString::fromUtf8(field->MenuItem()->Label())
                                  : QString();
        const int buttonWidth =
            std::min(width - divider, button_->fontMetrics().horizontalAdvance(shown) + 40);
        button_->setGeometry(divider, 0, std::max(buttonWidth, 60), height);
        if (button_->text() != shown)
            button_->setText(shown);
        button_->setEnabled(field->IsEnabled());
        if (field->Menu() == nullptr)
            return;
        const std::string signature = MenuSignature(field->Menu());
        if (signature != signature_) {
            signature_ = signature;
            menu_->clear();
            FillMenu(menu_, field->Menu(), state_);
        }
    }

private:
    QWidget* container_;
    QLabel* label_;
    QPushButton* button_;
    QMenu* menu_;
    std::string signature_;
};

class ScrollBarMirror : public ViewMirror {
public:
    ScrollBarMirror(WindowState* state, uint64 token, QWidget* parent, orientation direction)
        : ViewMirror(state, token) {
        bar_ = new QScrollBar(direction == B_VERTICAL ? Qt::Vertical : Qt::Horizontal, parent);
        SetWidget(bar_);
        // Every move the person makes (a drag, a click in the track or on
        // an arrow, the wheel, a key) reaches the model; the model's own
        // values, copied in Update, do not come back.
        QObject::connect(bar_, &QScrollBar::valueChanged, [this](int value) {
            if (updating_)
                return;
            pending_ = value;
            hasPending_ = true;
            RequestSync(state_->Link());
        });
    }

    void ApplyPendingInput(BView* view) override {
        if (!hasPending_)
            return;
        hasPending_ = false;
        static_cast<BScrollBar*>(view)->SetValue(static_cast<float>(pending_));
    }

    bool HasPendingInput() const override { return hasPending_; }

    void Update(BView* view) override {
        auto* bar = static_cast<BScrollBar*>(view);
        float min = 0;
        float max = 0;
        bar->GetRange(&min, &max);
        float small = 0;
        float large = 0;
        bar->GetSteps(&small, &large);
        updating_ = true;
        bar_->setRange(static_cast<int>(min), static_cast<int>(max));
        const float length =
            bar->Orientation() == B_VERTICAL ? bar->Bounds().Height() : bar->Bounds().Width();
        bar_->setPageStep(std::max(1, static_cast<int>(bar->Proportion() * length)));
        bar_->setSingleStep(std::max(1, static_cast<int>(small)));
        // A move not yet in the model stays on the screen.
        if (!hasPending_)
            bar_->setValue(static_cast<int>(bar->Value()));
        updating_ = false;
    }

private:
    QScrollBar* bar_;
    bool updating_ = false;
    bool hasPending_ = false;
    int pending_ = 0;
};

} // namespace

std::unique_ptr<ViewMirror> CreateMirror(BView* view, WindowState* state, QWidget* parent) {
    const uint64 token = view->Token();
    if (dynamic_cast<BMenuBar*>(view) != nullptr)
        return std::make_unique<MenuBarMirror>(state, token, parent);
    if (dynamic_cast<BButton*>(view) != nullptr)
        return std::make_unique<ButtonMirror>(state, token, parent);
    if (dynamic_cast<BCheckBox*>(view) != nullptr)
        return std::make_unique<CheckBoxMirror>(state, token, parent);
    if (dynamic_cast<BTextControl*>(view) != nullptr)
        return std::make_unique<TextControlMirror>(state, token, parent);
    if (dynamic_cast<BMenuField*>(view) != nullptr)
        return std::make_unique<MenuFieldMirror>(state, token, parent);
    if (dynamic_cast<BListView*>(view) != nullptr)
        return std::make_unique<ListMirror>(state, token, parent);
    if (dynamic_cast<BTextView*>(view) != nullptr)
        return std::make_unique<TextViewMirror>(state, token, parent);
    if (auto* bar = dynamic_cast<BScrollBar*>(view))
        return std::make_unique<ScrollBarMirror>(state, token, parent, bar->Orientation());
    return std::make_unique<CanvasMirror>(state, token, parent);
}

} // namespace kits::qt
