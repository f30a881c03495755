/*
 * Sets up the UI test suites: IsolateUiEnvironment points HOME and the XDG variables at a fresh
 * temporary folder before Qt starts, UiWindow builds the main window and runs the program's
 * startup over folders in a TempDir, and BoxAnswerer closes modal boxes as they open. The window
 * is created before StartUp so its geometry feeds the startup options, and ApplyStartup, show and
 * FirstActivation follow in that order. BoxAnswerer polls the active modal widget on a 10 ms
 * timer, takes the queued answers in order and records each box in seen; file dialogs are passed
 * to ChooseFile, which retries on single-shot timers while answering_ keeps Poll away from that
 * dialog.
 */
#include "ui/ui_test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPointer>
#include <QInputDialog>
#include <QMessageBox>
#include <QTest>
#include <stdlib.h>

#include <filesystem>

#include "app/startup.h"

namespace korvu::testing {
namespace {

// Set once by IsolateUiEnvironment and removed by RemoveHome at exit.
std::string g_home;

void RemoveHome() {
  // The error_code overload keeps a failed removal at exit from throwing.
  std::error_code ec;
  std::filesystem::remove_all(g_home, ec);
}

// Takes a copy and strips the '&' mnemonic markers, so "&Yes" and "Yes" compare equal.
QString WithoutAmpersand(QString text) { return text.remove(QLatin1Char('&')); }


}  // namespace

void IsolateUiEnvironment() {
  std::string base = std::filesystem::temp_directory_path().string() + "/korvu-ui-home-XXXXXX";
  // mkdtemp replaces the XXXXXX in place, hence base.data(); without a private home the suite
  // aborts.
  if (mkdtemp(base.data()) == nullptr) abort();
  g_home = base;
  for (const char* sub : {"/.local/share", "/.config", "/.cache", "/Documents", "/runtime"}) {
    std::filesystem::create_directories(g_home + sub);
  }
  // Restricts the runtime folder to its owner.
  std::filesystem::permissions(g_home + "/runtime", std::filesystem::perms::owner_all);
  setenv("HOME", g_home.c_str(), 1);
  setenv("XDG_DATA_HOME", (g_home + "/.local/share").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (g_home + "/.config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (g_home + "/.cache").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (g_home + "/runtime").c_str(), 1);
  // The last argument 0 leaves a QT_QPA_PLATFORM that is already set in place.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Registered here, so the folder is removed when the process exits normally.
  atexit(RemoveHome);
}

UiWindow::UiWindow() {
  dir.MakeDir("program");
  dir.MakeDir("data");
  // An empty file serves as the mount table passed to StartUp.
  dir.WriteFile("mountinfo", "");
  window = std::make_unique<ui::MainWindow>(session, host);
  app::StartupOptions options;
  options.program_dir_posix = dir.Posix("program");
  options.data_dir = dir.Posix("data");
  options.cwd_posix = dir.path();
  const std::string mount_table = dir.Posix("mountinfo");
  options.mount_table = &mount_table;
  options.geometry = window->Geometry();
  app::StartupState state;
  app::StartUp(session, options, &state);
  window->ApplyStartup(state);
  window->show();
  // A window that is never exposed only logs a warning; the suite goes on.
  if (!QTest::qWaitForWindowExposed(window.get())) qWarning("the window was not exposed");
  window->FirstActivation();
}

UiWindow::~UiWindow() {
  window->hide();
  // The window is destroyed here, while the session, host and folders it was built over still
  // exist.
  window.reset();
}

BoxAnswerer::BoxAnswerer(QStringList answers) {
  for (const QString& a : answers) answers_.push_back(a);
  connect(&timer_, &QTimer::timeout, this, &BoxAnswerer::Poll);
  // The timer fires on the GUI thread, so polls also run inside a modal box's own event loop.
  timer_.start(10);
}

void BoxAnswerer::Poll() {
  QWidget* modal = QApplication::activeModalWidget();
  // Nothing to do with no modal widget, a hidden one, or the file dialog ChooseFile is still
  // working on.
  if (modal == nullptr || !modal->isVisible() || modal == answering_) return;
  SeenBox box;
  box.title = modal->windowTitle();
  // With the queue empty the answer is empty: message boxes get Esc, input and file dialogs are
  // rejected.
  const QString answer = answers_.empty() ? QString() : answers_.front();
  if (!answers_.empty()) answers_.pop_front();
  box.answer = answer;
  if (auto* message = qobject_cast<QMessageBox*>(modal)) {
    box.text = message->text();
    seen.push_back(box);
    for (QAbstractButton* button : message->buttons()) {
      // An empty answer matches no button, so it falls through to Esc.
      if (!answer.isEmpty() && WithoutAmpersand(button->text()) == WithoutAmpersand(answer)) {
        button->click();
        return;
      }
    }
    QTest::keyClick(message, Qt::Key_Escape);
    return;
  }
  if (auto* input = qobject_cast<QInputDialog*>(modal)) {
    box.text = input->labelText();
    seen.push_back(box);
    if (answer.startsWith(QStringLiteral("text:"))) {
      // "text:" is five characters, so mid(5) is the value to type.
      input->setTextValue(answer.mid(5));
      input->accept();
    } else {
      input->reject();
    }
    return;
  }
  if (auto* files = qobject_cast<QFileDialog*>(modal)) {
    seen.push_back(box);
    if (answer.startsWith(QStringLiteral("file:"))) {
      answering_ = files;
      ChooseFile(files, answer.mid(5), 0, 0);
    } else {
      files->reject();
    }
    return;
  }
  // Any other modal widget is recorded with its title only and closed by Esc.
  seen.push_back(box);
  QTest::keyClick(modal, Qt::Key_Escape);
}

void BoxAnswerer::ChooseFile(QPointer<QFileDialog> files, const QString& path, int tries, int stable) {
  // The dialog loads its folder in the background and then selects the
  // file it was opened with again: the choice is made once the folder is
  // listed and has held for a few checks in a row (five seconds at most).
  if (files == nullptr) return;
  const QFileSystemModel* model = files->findChild<QFileSystemModel*>();
  // Listed means the dialog's file system model already has rows for its current folder.
  const bool listed = model != nullptr && model->rowCount(model->index(files->directory().absolutePath())) > 0;
  const bool chosen = files->selectedFiles().value(0) == QFileInfo(path).absoluteFilePath();
  if (!chosen) {
    // selectFile() leaves the name field alone while it has the focus.
    if (auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
      name->setText(path);
    } else {
      files->selectFile(path);
    }
  }
  // Any check that is not both listed and chosen resets the count, so acceptance needs three good
  // checks in a row; 250 tries at 20 ms bound the wait at five seconds.
  stable = listed && chosen ? stable + 1 : 0;
  if (stable < 3 && tries < 250) {
    // QPointer and the dialog as timer context drop the retry if the dialog is destroyed; the null
    // check at the top covers the same case.
    QTimer::singleShot(20, files, [this, files, path, tries, stable] { ChooseFile(files, path, tries + 1, stable); });
    return;
  }
  // Accepted from this timer, not from a poll: a question the dialog asks
  // now (overwrite?) is answered by the next poll.
  answering_ = nullptr;
  static_cast<QDialog*>(files.data())->accept();
}

// Each line becomes its numeric state, a space and its text, e.g. state 1 with "+ a" gives "1 +
// a".
QStringList Lines(const model::TodoList& list) {
  QStringList lines;
  for (const model::TodoLine& line : list.lines()) {
    lines << QString::fromStdString(std::to_string(static_cast<int>(line.State)) + " " + line.Text);
  }
  return lines;
}

}  // namespace korvu::testing
