// Checks the real application's window from inside it, as a user sees and uses it: loaded into the
// unmodified binary as a Qt generic plugin,
//   QT_PLUGIN_PATH=<build>/plugins QT_QPA_GENERIC_PLUGINS=kestrelinklayoutprobe kestrelink
// it waits for the window, lets the app settle, then goes through a list of steps: the first screen
// and each screen of the sidebar, clicked with the mouse; with KESTRELINK_LAYOUT_HANDSHAKE set, also
// every dialog and popup, opened and closed with the mouse and the keyboard where a user does, first
// in the window as it starts and then narrowed to 600x900. After each it checks the window's layout
// (LayoutInspector). It writes what it found to KESTRELINK_LAYOUT_REPORT (or standard error) and
// quits the app: exit code 0 when every step was reached and everything looked right, 3 when not.
// With KESTRELINK_LAYOUT_STEPS=first it checks the first screen (Home) only, writes its report and
// leaves the app running, for a script that goes on with it. Whether the window is the active one
// is logged as it changes ("window active" / "window not active", category kestrelink.layoutprobe).
//
// Some steps need the phone or the update server to act first. The probe appends "wait WORD ROUND"
// to the handshake file and goes on once the script driving the run has appended "done WORD ROUND"
// (WORD is update-feed, update-installer, pair-request or offer-file). It also appends "step NAME"
// as it begins each step, so that a run that dies says where.
#pragma once

#include "layout_probe_steps.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QRectF>
#include <QTimer>

#include <optional>
#include <utility>
#include <vector>

class QQuickItem;

namespace layoutprobe {

// Created by the plugin when the app loads it; goes through the steps and quits the app at the end.
class LayoutProbe : public QObject {
    Q_OBJECT

public:
    LayoutProbe();

private:
    // --- start-up ----------------------------------------------------------------------------------

    void waitForWindow();
    void begin();
    QStringList navigationDestinations() const;

    // --- the steps ---------------------------------------------------------------------------------

    void tick();
    void nextStep();
    QString currentStepName() const;
    QString label(const QString &step) const;
    // Does the action, or tells what it still waits for.
    std::optional<QString> perform(const Action &action);
    // Clicks where the item shows, once the layout has settled, scrolling it into view first.
    std::optional<QString> clickOn(const Action &action);
    std::optional<QString> screenShown(const QString &destination);
    // Open as far as the popup is concerned; whether it shows right is for the layout check to say.
    std::optional<QString> popupOpen(const QString &name);
    std::optional<QString> updatePhase(const QString &wanted);
    // Asks the driving script once, then waits for its answer.
    std::optional<QString> handshake(const QString &word);

    // --- what the window shows ---------------------------------------------------------------------

    // Whether the item can be seen: visible, not transparent and with a size (where it lies is for the
    // click and the layout check to judge).
    bool canBeSeen(QQuickItem *item) const;
    // The items a user sees, open popups first (the topmost first), then the window's content.
    QList<QQuickItem *> shownItems() const;
    QQuickItem *shownItem(const QString &name) const;
    // The control or text that says `text`, as a user finds it.
    QQuickItem *shownItemSaying(const QString &text) const;
    QObject *visiblePopup(const QString &name, QQuickItem **popupItem = nullptr) const;
    // Whether a point of the item is inside the window and not clipped or scrolled away.
    bool inView(QQuickItem *item, QPointF point) const;
    // Turns the mouse wheel over the list or page that holds the item, towards it: down or up, or
    // sideways (as a horizontal wheel or a tilted one does) for a table that scrolls sideways.
    void scrollTowards(QQuickItem *item, QPointF point);
    // Whether the texts, controls and popups have kept their places over the last two frames.
    bool settled();
    void unsettle();

    // --- recovery and the report -------------------------------------------------------------------

    // After a step that failed, the next begins with no popup open.
    void recover();
    void checkLayout(const QString &step);
    void fault(const QString &text);
    // A line for the driving script.
    void note(const QString &line) const;
    void finish();

    QTimer _tick;
    QElapsedTimer _run;
    int _settleMs = 3000;
    bool _firstOnly = false;
    QString _handshakePath;
    QPointer<QQuickWindow> _window;
    QList<Step> _steps;
    qsizetype _step = 0;
    qsizetype _action = 0;
    QString _round;
    QElapsedTimer _actionClock;
    bool _told = false;
    bool _scrolled = false;
    // Layout settling: frames rendered, frames looked at, and what the last one showed.
    int _frames = 0;
    int _framesSeen = 0;
    int _stableFrames = 0;
    bool _settled = false;
    QElapsedTimer _settleClock;
    std::vector<std::pair<QQuickItem *, QRectF>> _signature;
    QStringList _report;
    int _faults = 0;
    int _checks = 0;
};

} // namespace layoutprobe
