// The status line along the bottom of the field: best score, score and seconds in
// three sunken parts.
#pragma once

#include <array>

#include <QString>
#include <QWidget>

#include "core/game_state.h"
#include "field/layout.h"

namespace quarvel {

class StatusBar final : public QWidget {
    Q_OBJECT

public:
    explicit StatusBar(QWidget* parent);

    // Puts the bar along the bottom of its parent the first time the parent has a
    // size, and keeps it there afterwards. Its height follows the font, which is
    // thus first looked at when the window is laid out, not while it is being made.
    void TakeItsPlace();

    // Right edges of the three parts, in the status bar's coordinates.
    void SetPartEdges(const std::array<int, StatusPartCount>& edges);
    void SetPartText(int part, const QString& text);
    // The state's three texts, each part in turn.
    void ShowState(const GameState& state);

    const std::array<int, StatusPartCount>& PartEdges() const { return edges_; }
    const QString& PartText(int part) const { return texts_.at(std::size_t(part)); }
    // The rectangle of a part, where its frame is drawn.
    QRect PartRect(int part) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool placed_ = false;
    std::array<int, StatusPartCount> edges_{};
    std::array<QString, StatusPartCount> texts_;
};

// Makes the status bar of `mainWindow`.
StatusBar* CreateStatusBar(QWidget* mainWindow);
// Places the bar if it has no place yet; sets three equal parts ending at a, 2a and
// 3a, a being a third of the client width; then shows the state's texts.
void LayoutStatusBar(StatusBar* bar, int clientWidth, const GameState& state);

} // namespace quarvel
