// Desktops where Qt's accessibility speaks AT-SPI: its first step is the session bus connection, which any thread
// may make; the bridge itself is then built on the main thread at the first question, in an instant.

#include "ui/accessibility_warmup.hpp"

#include <QDBusConnection>

namespace velquin::ui
{

std::future<void> warm_up_accessibility()
{
    return std::async(std::launch::async, [] { QDBusConnection::sessionBus(); });
}

} // namespace velquin::ui
