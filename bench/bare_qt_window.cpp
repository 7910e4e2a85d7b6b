// The toolkit's floor for whole-process figures: a Qt Widgets program that shows one frameless 100 x 160 window
// and does nothing else. bench/measure_pet.sh runs it next to the pet.

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowFlags(Qt::FramelessWindowHint);
    window.resize(100, 160);
    window.show();
    return QApplication::exec();
}
