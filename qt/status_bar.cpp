// The status line, drawn in the classic style: a face-coloured strip with one
// sunken frame per part and each text at the left of its part.
#include "qt/status_bar.h"

#include <QPaintEvent>
#include <QPainter>
#include <qdrawutil.h>

#include "field/texts.h"

namespace quarvel {
namespace {

constexpr int TextMargin = 3;    // inside a part's frame
constexpr int VerticalSpace = 3; // above and below the text, frame included

} // namespace

StatusBar::StatusBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("StatusBar"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    setFocusPolicy(Qt::NoFocus);
}

void StatusBar::SetPartEdges(const std::array<int, StatusPartCount>& edges) {
    if (edges != edges_) {
        edges_ = edges;
        update();
    }
}

void StatusBar::SetPartText(int part, const QString& text) {
    QString& current = texts_.at(std::size_t(part));
    if (current != text) {
        current = text;
        update(PartRect(part));
    }
}

void StatusBar::TakeItsPlace() {
    const QWidget* parent = parentWidget();
    if (placed_ || parent->size().isEmpty()) {
        return;
    }
    const int height = fontMetrics().height() + 2 * VerticalSpace + StatusPartGap;
    setGeometry(0, parent->height() - height, parent->width(), height);
    placed_ = true;
}

void StatusBar::ShowState(const GameState& state) {
    const auto texts = StatusTexts(state);
    for (int part = 0; part < StatusPartCount; ++part) {
        SetPartText(part, QString::fromStdString(texts[std::size_t(part)]));
    }
}

QRect StatusBar::PartRect(int part) const {
    const int left = part == 0 ? 0 : edges_.at(std::size_t(part - 1)) + StatusPartGap;
    const int right = edges_.at(std::size_t(part));
    if (right <= left) {
        return {};
    }
    return {left, StatusPartGap, right - left, height() - StatusPartGap};
}

void StatusBar::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    for (int part = 0; part < StatusPartCount; ++part) {
        const QRect frame = PartRect(part);
        // A changed text repaints its own part only: laying out the others' texts
        // again, to be clipped away, cost as much as the rest of the repaint.
        if (frame.isEmpty() || !event->region().intersects(frame)) {
            continue;
        }
        qDrawShadePanel(&painter, frame, palette(), /*sunken=*/true, 1);
        const QRect text = frame.adjusted(TextMargin, 1, -1, -1);
        painter.setClipRect(text);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         texts_[std::size_t(part)]);
        painter.setClipping(false);
    }
}

StatusBar* CreateStatusBar(QWidget* mainWindow) {
    auto* bar = new StatusBar(mainWindow);
    bar->show();
    return bar;
}

void LayoutStatusBar(StatusBar* bar, int clientWidth, const GameState& state) {
    bar->TakeItsPlace();
    bar->SetPartEdges(StatusPartEdges(clientWidth));
    bar->ShowState(state);
}

} // namespace quarvel
