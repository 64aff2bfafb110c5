// The yardstick of the start-up, at-rest and memory benchmarks: an empty Qt Widgets main window,
// shown maximized as the client's is, that says "main window shown" on stderr when it first
// shows. SIGTERM ends it.
#include <QApplication>
#include <QMainWindow>

#include <cstdio>

namespace {

class EmptyWindow : public QMainWindow {
protected:
    void showEvent(QShowEvent* event) override {
        QMainWindow::showEvent(event);
        if (!mShown) {
            mShown = true;
            std::fprintf(stderr, "main window shown\n");
        }
    }

private:
    bool mShown = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    EmptyWindow window;
    window.setWindowTitle(QStringLiteral("empty"));
    window.showMaximized();
    return app.exec();
}
