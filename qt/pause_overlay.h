// The "PAUSE" box over the upper half of the field, shown and hidden by the blink.
#pragma once

#include <QWidget>

namespace quarvel {

class PauseOverlay final : public QWidget {
    Q_OBJECT

public:
    explicit PauseOverlay(QWidget* parent);

    // The client area inside the one-pixel border, and where "PAUSE" is drawn in it:
    // centred on x, its top at half the height less half the character height.
    QRect ClientRect() const;
    QPoint TextAnchor() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Made hidden, at (25, 100) in the main window's client area, 200 by 100.
PauseOverlay* CreatePauseOverlay(QWidget* mainWindow);

} // namespace quarvel
