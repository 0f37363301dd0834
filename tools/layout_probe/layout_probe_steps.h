#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <utility>

namespace layoutprobe {

// How long each kind of wait may take before the step counts as not reached.
inline constexpr int kUiLimitMs = 5000;
inline constexpr int kPhoneLimitMs = 20000;
inline constexpr int kDownloadLimitMs = 20000;
// A layout that still moves after this long is checked as it stands.
inline constexpr int kSettleLimitMs = 2000;

// One thing the probe does, or waits for, in a step.
struct Action {
    enum class Kind {
        clickNamed,  // a mouse click on the visible item with this object name
        clickText,   // ... on the visible control or text that says this
        key,         // a key press
        screen,      // the screen of this destination is loaded
        popupOpen,   // the popup with this object name is open
        popupClosed, // ... is closed
        itemShown,   // the item with this object name is visible
        itemGone,    // ... is not
        updatePhase, // the update dialog shows this phase
        tell,        // the driving script has done this (the handshake)
        check,       // the window's layout is checked
        resize,      // the window takes this size (the steps after it are named for the target)
    };
    Action(Kind what, QString on = {}, int limit = kUiLimitMs)
        : kind(what), target(std::move(on)), limitMs(limit)
    {
    }
    Kind kind;
    QString target;
    int limitMs;
    Qt::Key key = Qt::Key_unknown;
    QSize size;
};

// What a user does to reach one screen, dialog or popup, and to leave it again.
struct Step {
    QString name;
    QList<Action> actions;
};

// The steps, written as a user would tell them.
class Steps {
    using Kind = Action::Kind;

public:
    // The window as the app starts: Home.
    static Step start();

    // Each screen of the sidebar, clicked.
    static QList<Step> screens(const QStringList &destinations);

    // The window resized as a user drags its edge; the steps after it are named for `round`.
    static Step resize(QSize size, const QString &round);

    // Every dialog and popup, in an order a user can follow in one session: those that need nothing
    // first, then the update (its phases against the local feed), the phone's pair request, a file it
    // offers, and the delete confirmation for that file. The round ends as it began (nothing paired,
    // no files), so that a second round takes the same path; only the update, whose installer is
    // verified by then, opens straight at "ready".
    static QList<Step> dialogs(bool firstRound);

private:
    static Action clickNamed(const QString &name) { return {Kind::clickNamed, name}; }
    static Action click(const QString &text) { return {Kind::clickText, text}; }
    static Action press(Qt::Key key)
    {
        Action action(Kind::key);
        action.key = key;
        return action;
    }
    static Action screen(const QString &destination) { return {Kind::screen, destination}; }
    static Action opens(const QString &popup, int limitMs = kUiLimitMs)
    {
        return {Kind::popupOpen, popup, limitMs};
    }
    static Action closes(const QString &popup) { return {Kind::popupClosed, popup}; }
    static Action shows(const QString &item, int limitMs = kUiLimitMs)
    {
        return {Kind::itemShown, item, limitMs};
    }
    static Action hides(const QString &item) { return {Kind::itemGone, item}; }
    static Action phase(const QString &name, int limitMs = kUiLimitMs)
    {
        return {Kind::updatePhase, name, limitMs};
    }
    static Action tell(const QString &word) { return {Kind::tell, word, kPhoneLimitMs}; }
    static Action check() { return {Kind::check, {}, kSettleLimitMs + kUiLimitMs}; }
};

} // namespace layoutprobe
