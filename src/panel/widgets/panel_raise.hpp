#pragma once
// The local channel between a user's first control panel and a second one started later: the first listens, the
// second asks it to come forward and ends.

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace velquin::panel
{

class PanelRaiseServer
{
public:
    /// Listens at `address` (replacing a socket a panel that ended left there: the caller holds the panel lock);
    /// each request calls `raise` on the event loop. `listening()` tells whether that worked.
    PanelRaiseServer(const QString& address, std::function<void()> raise);
    ~PanelRaiseServer();
    PanelRaiseServer(const PanelRaiseServer&) = delete;
    PanelRaiseServer& operator=(const PanelRaiseServer&) = delete;

    bool listening() const { return server_.isListening(); }

private:
    QLocalServer server_;
    std::function<void()> raise_;
};

/// Asks the panel listening at `address` to come forward; true once it took the request. Tries again until
/// `timeout_ms` passed (a first panel that is still starting listens a moment after it took the lock).
bool ask_panel_to_raise(const QString& address, int timeout_ms);

/// Brings `window` forward: out of the minimised state, shown, raised and activated.
void bring_forward(QWidget& window);

} // namespace velquin::panel
