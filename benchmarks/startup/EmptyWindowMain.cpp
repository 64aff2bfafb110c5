// The yardstick of the start-up benchmark (scripts/bench-startup.sh): an empty Qt Widgets main
// window, shown maximized as the client's is. SIGTERM ends it.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("empty"));
    window.showMaximized();
    return app.exec();
}
