// Start-up of the program. The main window replaces this placeholder once it exists.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("Quon6"));
    window.setWindowTitle(QStringLiteral("Quon6"));
    window.resize(480, 200);
    window.show();
    return app.exec();
}
