// The Report tab: the report list (a view over Session::report, no copies)
// with its menu button "►" and the size button "▼", and the commands of its
// menu (clear, copy, save, open a saved report).
#pragma once

#include <QAbstractListModel>
#include <QWidget>
#include <string>
#include <vector>

class QListView;
class QMenu;
class QPushButton;

namespace korvu::ui {

class WindowServices;

// The report's lines as a Qt model; told about new lines by Sync().
class ReportModel : public QAbstractListModel {
  Q_OBJECT

 public:
  explicit ReportModel(const std::vector<std::string>& lines, QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  // Catches up with the lines: appended lines are inserted; a shorter
  // report (cleared) resets the model.
  void Sync();

 private:
  const std::vector<std::string>& lines_;
  int rows_ = 0;
};

class ReportTab : public QWidget {
  Q_OBJECT

 public:
  ReportTab(const std::vector<std::string>& lines, QWidget* parent = nullptr);
  // Connects the controls to the commands below, over `window`.
  void Connect(WindowServices& window);

  ReportModel* model() const { return model_; }
  QListView* list = nullptr;              // Rlist
  QPushButton* menu_button = nullptr;     // "►" ReportMenuButton1
  QPushButton* size_button = nullptr;     // "▼" ReportSizeButton1
  QMenu* menu = nullptr;                  // ReportPopupMenu1
  QAction* clear_action = nullptr;        // "Clear Report"
  QAction* open_action = nullptr;         // "Open Saved Report ..."
  QAction* copy_action = nullptr;         // "Copy to Clipboard"
  QAction* save_action = nullptr;         // "Save Report ..."

  // The report's background: the error colour after an Execute with errors.
  void SetErrorMark(bool error);

 private:
  // "▼": the tab area grows to the window's height, or back.
  void ToggleSize();
  void SaveReport();
  void OpenSavedReport();

  ReportModel* model_;
  WindowServices* window_ = nullptr;
};

}  // namespace korvu::ui
