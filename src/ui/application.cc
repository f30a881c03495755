#include "ui/application.h"

#include <cstdio>
#include <exception>
#include <utility>

namespace korvu::ui {
namespace {

Application::ErrorHandler& Handler() {
  static Application::ErrorHandler handler;
  return handler;
}

// Set while the handler runs: an error inside its own boxes is only written
// to stderr, never handled again from within.
bool g_handling = false;

}  // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

void Application::SetErrorHandler(ErrorHandler handler) { Handler() = std::move(handler); }

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    HandleError(error.what());
  } catch (...) {
    HandleError("Unknown error");
  }
  return false;
}

void Application::HandleError(const std::string& message) {
  if (g_handling || !Handler()) {
    std::fprintf(stderr, "korvu: %s\n", message.c_str());
    return;
  }
  g_handling = true;
  try {
    Handler()(message);
  } catch (...) {
    std::fprintf(stderr, "korvu: %s\n", message.c_str());
  }
  g_handling = false;
}

}  // namespace korvu::ui
