// The application object of the desktop program. Every event goes through
// its notify(); an error that an event handler throws and nobody catches
// lands here instead of ending the program, and is handed to the handler
// the main window installs (which shows it, stops the running operation
// and offers to close the program).
#pragma once

#include <QApplication>
#include <functional>
#include <string>

namespace korvu::ui {

class Application : public QApplication {
  Q_OBJECT

 public:
  Application(int& argc, char** argv);

  // What is done with an error no code handled; `message` is the error's
  // own text. Without a handler the error is written to stderr and the
  // program goes on.
  using ErrorHandler = std::function<void(const std::string& message)>;
  static void SetErrorHandler(ErrorHandler handler);

  bool notify(QObject* receiver, QEvent* event) override;

 private:
  static void HandleError(const std::string& message);
};

}  // namespace korvu::ui
