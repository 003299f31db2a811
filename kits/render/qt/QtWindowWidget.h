#pragma once

#include <QSize>
#include <QWidget>

#include "kits/support/SupportDefs.h"

namespace kits::qt {

struct PeerLink;

// The top-level widget of a BWindow. It turns the close box, user resizes
// and moves, and file drops into messages to the window. GUI thread.
class WindowWidget : public QWidget {
public:
    explicit WindowWidget(PeerLink* link);

    // The size the model has, so that only the user's resizes are reported.
    void SetModelGeometry(const QRect& geometry) { modelGeometry_ = geometry; }
    void SetClosable(bool closable) { closable_ = closable; }
    PeerLink* Link() const { return link_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    PeerLink* link_;
    QRect modelGeometry_;
    bool closable_ = true;
};

} // namespace kits::qt
