#include "kits/render/qt/QtWindowWidget.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMoveEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QUrl>

#include "kits/app/AppDefs.h"
#include "kits/app/Application.h"
#include "kits/app/Message.h"
#include "kits/interface/UserInput.h"
#include "kits/render/qt/QtWindowPeer.h"
#include "kits/storage/Entry.h"

kits::qt::WindowWidget::WindowWidget(PeerLink* link) : QWidget(nullptr), link_(link) {
    setAcceptDrops(true);
    setAutoFillBackground(true);
}

void kits::qt::WindowWidget::closeEvent(QCloseEvent* event) {
    // The window decides: QuitRequested runs on its own thread.
    event->ignore();
    if (closable_) {
        BMessage quit(B_QUIT_REQUESTED);
        PostToWindow(link_, &quit);
    }
}

void kits::qt::WindowWidget::keyPressEvent(QKeyEvent* event) {
    // Enter that no entry took presses the window's default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        for (QPushButton* button : findChildren<QPushButton*>()) {
            if (button->isDefault() && button->isVisible() && button->isEnabled()) {
                button->click();
                return;
            }
        }
    }
    // Ctrl+Q that no menu item of this window took asks the application
    // to quit, from whichever window has the focus.
    if (event->key() == Qt::Key_Q && event->modifiers() == Qt::ControlModifier) {
        (void)be_app_messenger.SendMessage(B_QUIT_REQUESTED);
        return;
    }
    // Escape is the window's: an alert backs out with it.
    if (event->key() == Qt::Key_Escape) {
        BMessage key(USER_KEY_DOWN);
        key.AddString("bytes", "\x1b");
        PostToWindow(link_, &key);
        return;
    }
    QWidget::keyPressEvent(event);
}

void kits::qt::WindowWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (event->size() == modelGeometry_.size() || !isVisible())
        return;
    modelGeometry_.setSize(event->size());
    BMessage message(B_WINDOW_RESIZED);
    message.AddFloat("width", static_cast<float>(event->size().width() - 1));
    message.AddFloat("height", static_cast<float>(event->size().height() - 1));
    PostToWindow(link_, &message);
}

void kits::qt::WindowWidget::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    const QPoint where = geometry().topLeft();
    if (where == modelGeometry_.topLeft() || !isVisible())
        return;
    modelGeometry_.moveTopLeft(where);
    BMessage message(B_WINDOW_MOVED);
    message.AddFloat("x", static_cast<float>(where.x()));
    message.AddFloat("y", static_cast<float>(where.y()));
    PostToWindow(link_, &message);
}

void kits::qt::WindowWidget::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) {
        for (const QUrl& url : event->mimeData()->urls()) {
            if (url.isLocalFile()) {
                event->acceptProposedAction();
                return;
            }
        }
    }
}

void kits::qt::WindowWidget::dropEvent(QDropEvent* event) {
    BMessage message(B_SIMPLE_DATA);
    bool any = false;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (!url.isLocalFile())
            continue;
        entry_ref ref;
        if (get_ref_for_path(url.toLocalFile().toUtf8().constData(), &ref) == B_OK) {
            message.AddRef("refs", &ref);
            any = true;
        }
    }
    if (!any)
        return;
    message.AddFloat("_drop_point_x", static_cast<float>(event->position().x()));
    message.AddFloat("_drop_point_y", static_cast<float>(event->position().y()));
    PostToWindow(link_, &message);
    event->acceptProposedAction();
}
