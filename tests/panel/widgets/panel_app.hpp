#pragma once
// The one QApplication of a panel widget test program (Qt's offscreen platform), built on first use.

#include <QApplication>

namespace velquin::testing
{

inline QApplication& panel_test_application()
{
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return *existing;
    }
    static int argc = 1;
    static char name[] = "control_panel_test";
    static char* argv[] = {name, nullptr};
    static auto* app = new QApplication(argc, argv);
    return *app;
}

} // namespace velquin::testing
