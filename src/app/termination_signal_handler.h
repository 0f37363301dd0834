#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace kestrelink {

// Turns SIGTERM, SIGINT and SIGHUP into a normal close of the application's windows, so that a
// session logout or Ctrl+C shuts down as cleanly as the close button. Does nothing on Windows.
class TerminationSignalHandler : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignalHandler(QObject *parent = nullptr);
    ~TerminationSignalHandler() override;

private:
    void handle();

    std::unique_ptr<QSocketNotifier> _notifier;
};

} // namespace kestrelink
