// Support for the window's Qt Test suites: the test main (HOME and the XDG
// folders in a temporary folder, the offscreen platform), a window over
// temporary folders, and an answerer for the modal boxes the window opens.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/session.h"
#include "support/temp_dir.h"
#include "sys/drive_map.h"
#include "sys/posix_fs.h"
#include "ui/application.h"
#include "ui/main_window.h"
#include "ui/qt_host.h"

class QApplication;
class QFileDialog;

namespace korvu::testing {

// Points HOME and the XDG folders at a fresh temporary folder (removed at
// exit) and selects the offscreen platform unless one is set. Call first in
// main, before Qt or GLib read the environment.
void IsolateUiEnvironment();

// The main window over a real session whose locations all lie in one
// temporary folder; started as the program starts (settings read from the
// empty data folder).
struct UiWindow {
  UiWindow();
  ~UiWindow();

  TempDir dir;
  sys::DriveMap drives;
  sys::PosixFs fs{drives};
  ui::QtHost host;
  app::Session session{host, fs, drives};
  std::unique_ptr<ui::MainWindow> window;
};

// The to-do list as "STATE TEXT" lines.
QStringList Lines(const model::TodoList& list);

// A modal box seen by the BoxAnswerer.
struct SeenBox {
  QString title;
  QString text;
  QString answer;
};

// Answers the modal boxes (message boxes, input dialogs) that open while it
// lives, in order: each queued entry is the text of the button to press
// ("&Yes" and "Yes" both match "Yes"), "text:VALUE" to type VALUE into
// an input dialog and press OK, or "file:PATH" to choose PATH (POSIX) in a
// file dialog. A box that opens with the queue empty is
// answered by Esc (and recorded). Polls every few milliseconds from the
// modal loop itself.
class BoxAnswerer : public QObject {
  Q_OBJECT

 public:
  explicit BoxAnswerer(QStringList answers = {});
  void Queue(const QString& answer) { answers_.push_back(answer); }

  std::vector<SeenBox> seen;

 private:
  void Poll();
  void ChooseFile(QPointer<QFileDialog> files, const QString& path, int tries, int stable);
  std::deque<QString> answers_;
  QTimer timer_;
  // The file dialog being answered (it stays open a little while).
  QPointer<QWidget> answering_;
};

}  // namespace korvu::testing

// The main of a Qt Test suite.
#define KORVU_UI_TEST_MAIN(TestClass)                 \
  int main(int argc, char** argv) {                   \
    korvu::testing::IsolateUiEnvironment();           \
    korvu::ui::Application application(argc, argv);   \
    TestClass test;                                   \
    return QTest::qExec(&test, argc, argv);           \
  }
