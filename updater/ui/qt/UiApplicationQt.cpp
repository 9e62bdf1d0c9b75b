#include <QApplication>
#include <QString>

#include "updater/ui/UiApplication.h"

namespace oskiva {

struct UiApplication::State {
    State(int& argc, char** argv) : application(argc, argv) {}
    QApplication application;
};

UiApplication::UiApplication(int& argc, char** argv) : state_(std::make_unique<State>(argc, argv)) {
    // The application ends only through the quit message, never because its
    // last window closed.
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

UiApplication::~UiApplication() = default;

void UiApplication::SetDesktopName(const char* desktopName) {
    QGuiApplication::setDesktopFileName(QString::fromLatin1(desktopName));
}

}  // namespace oskiva
