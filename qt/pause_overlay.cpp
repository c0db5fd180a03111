// The overlay is a bordered child of the main window with the window colour inside
// and the word "PAUSE" in the default font, centred as the text metrics place it.
#include "qt/pause_overlay.h"

#include <QPainter>

#include "field/layout.h"
#include "field/texts.h"

namespace quarvel {

PauseOverlay::PauseOverlay(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PauseChild"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QRect PauseOverlay::ClientRect() const {
    return rect().adjusted(1, 1, -1, -1);
}

QPoint PauseOverlay::TextAnchor() const {
    const QRect client = ClientRect();
    return {client.left() + client.width() / 2,
            client.top() + client.height() / 2 - fontMetrics().height() / 2};
}

void PauseOverlay::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::WindowText));
    painter.fillRect(ClientRect(), palette().color(QPalette::Base));
    const QString text = QString::fromUtf8(PauseText.data(), int(PauseText.size()));
    const QPoint anchor = TextAnchor();
    const QFontMetrics metrics = fontMetrics();
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(anchor.x() - metrics.horizontalAdvance(text) / 2,
                     anchor.y() + metrics.ascent(), text);
}

PauseOverlay* CreatePauseOverlay(QWidget* mainWindow) {
    auto* overlay = new PauseOverlay(mainWindow);
    overlay->hide();
    overlay->setGeometry(PauseOverlayRect.x, PauseOverlayRect.y, PauseOverlayRect.width,
                         PauseOverlayRect.height);
    return overlay;
}

void ShowPauseOverlay(PauseOverlay* overlay) {
    overlay->show();
}

void HidePauseOverlay(PauseOverlay* overlay) {
    overlay->hide();
}

} // namespace quarvel
