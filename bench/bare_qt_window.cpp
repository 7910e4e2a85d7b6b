// The toolkit's floor for whole-process figures: a Qt Widgets program that shows one frameless 100 x 160 window
// and does nothing else. bench/measure_pet.sh runs it next to the pet. With `--tick-ms N` it also wakes every N
// milliseconds and does nothing: the floor of a program that must wake once a second, as the pet does for its
// status file.

#include <QApplication>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowFlags(Qt::FramelessWindowHint);
    window.resize(100, 160);
    window.show();
    QTimer tick;
    const QStringList args = QApplication::arguments();
    const qsizetype option = args.indexOf("--tick-ms");
    if (option >= 0 && option + 1 < args.size()) {
        tick.setTimerType(Qt::PreciseTimer);
        tick.start(args[option + 1].toInt());
    }
    return QApplication::exec();
}
