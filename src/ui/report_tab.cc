/*
 * Shows the session's report lines in a list and carries the commands of the Report menu.
 * ReportModel keeps a reference to the report's line vector, not a copy, and shows only the row
 * count it last learned. Sync brings that count up to date, so whoever changes the report has to
 * call Sync, through the window's SyncReport, before the view shows the change. ReportTab builds
 * the list, the two buttons and the popup menu in its constructor. Connect must run before any
 * button or menu command, because those commands reach the session and the window through the
 * stored window_.
 */
#include "ui/report_tab.h"

#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <climits>

#include "app/report.h"
#include "execute/launch.h"
#include "ui/batch_tab.h"
#include "ui/widgets.h"
#include "ui/window_services.h"

namespace korvu::ui {
namespace {

// Qt models count rows in int, so a longer vector is shown as INT_MAX rows.
int ClampRows(size_t n) { return n > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n); }

}  // namespace

// The lines are held by reference, so the vector must outlive the model. The row count starts at
// the vector's size.
ReportModel::ReportModel(const std::vector<std::string>& lines, QObject* parent)
    : QAbstractListModel(parent), lines_(lines), rows_(ClampRows(lines.size())) {}

// A flat list: only the invisible root has children.
int ReportModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

// Checks both the known row count and the vector's size, because the vector can shrink before Sync
// runs.
QVariant ReportModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || index.row() < 0 || index.row() >= rows_ ||
      static_cast<size_t>(index.row()) >= lines_.size()) {
    return {};
  }
  const std::string& line = lines_[static_cast<size_t>(index.row())];
  return QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
}

// Growth inserts only the new rows; for example, rows_=10 and 15 lines insert rows 10 to 14. A
// shorter vector can't be expressed as an insert, so the whole model resets.
void ReportModel::Sync() {
  const int now = ClampRows(lines_.size());
  if (now == rows_) return;
  if (now > rows_) {
    beginInsertRows(QModelIndex(), rows_, now - 1);
    rows_ = now;
    endInsertRows();
  } else {
    beginResetModel();
    rows_ = now;
    endResetModel();
  }
}

ReportTab::ReportTab(const std::vector<std::string>& lines, QWidget* parent)
    : QWidget(parent), model_(new ReportModel(lines, this)) {
  setObjectName("ReportTab");
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(4);
  list = new QListView(this);
  list->setObjectName("Rlist");
  list->setModel(model_);
  list->setUniformItemSizes(true);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  layout->addWidget(list, 1);

  auto* buttons = new QVBoxLayout;
  menu_button = new QPushButton(QStringLiteral("\u25BA"), this);
  menu_button->setObjectName("ReportMenuButton1");
  menu_button->setToolTip(QStringLiteral("Report menu"));
  size_button = new QPushButton(QStringLiteral("\u25BC"), this);
  size_button->setObjectName("ReportSizeButton1");
  size_button->setToolTip(QStringLiteral("Larger/smaller report"));
  for (QPushButton* b : {menu_button, size_button}) {
    b->setFixedWidth(28);
    buttons->addWidget(b);
  }
  buttons->addStretch(1);
  layout->addLayout(buttons);

  menu = new QMenu(this);
  menu->setObjectName("ReportPopupMenu1");
  clear_action = menu->addAction(QStringLiteral("Clear Report"));
  clear_action->setObjectName("mnClearReport1");
  open_action = menu->addAction(QStringLiteral("Open Saved Report ..."));
  open_action->setObjectName("mnOpenSavedReport1");
  copy_action = menu->addAction(QStringLiteral("Copy to Clipboard"));
  copy_action->setObjectName("mnCopyLines1");
  save_action = menu->addAction(QStringLiteral("Save Report ..."));
  save_action->setObjectName("mnSaveReport1");
  connect(list, &QListView::customContextMenuRequested, this,
          [this](const QPoint& pos) { menu->popup(list->viewport()->mapToGlobal(pos)); });
  // The list starts with a white base.
  SetErrorMark(false);
}

void ReportTab::SetErrorMark(bool error) {
  QPalette palette = list->palette();
  // Only the Base colour changes, which is the list's background.
  palette.setColor(QPalette::Base, error ? QColor(255, 136, 34) : QColor(Qt::white));
  list->setPalette(palette);
}

// ---- Commands.

void ReportTab::Connect(WindowServices& window) {
  window_ = &window;
  app::Session& s = window.session();
  connect(menu_button, &QPushButton::clicked, this,
          [this] { menu->popup(window_->frame()->frameGeometry().topLeft() + QPoint(40, 90)); });
  connect(size_button, &QPushButton::clicked, this, &ReportTab::ToggleSize);
  // After the report is cleared, SyncReport lets the model see the shorter vector and reset.
  connect(clear_action, &QAction::triggered, this, [this, &s] {
    app::ClearReport(s);
    window_->SyncReport();
  });
  connect(copy_action, &QAction::triggered, this, [&s] {
    // Lines are joined with CR LF and no line end after the last one.
    std::string text;
    for (size_t i = 0; i < s.report.lines.size(); ++i) {
      if (i > 0) text += "\r\n";
      text += s.report.lines[i];
    }
    QGuiApplication::clipboard()->setText(Q(text));
  });
  connect(save_action, &QAction::triggered, this, &ReportTab::SaveReport);
  connect(open_action, &QAction::triggered, this, &ReportTab::OpenSavedReport);
}

// Example: with a client height of 700 and a tab area of 300, 300 < 600, so the area grows to 662.
// Any area of 600 or more goes back to the default height.
void ReportTab::ToggleSize() {
  const int client_bottom = window_->ClientHeight();
  if (window_->TabAreaHeight() < client_bottom - 100) {
    window_->SetTabAreaHeight(window_->ClientHeight() - 38);
  } else {
    window_->SetTabAreaHeight(WindowServices::kTabAreaHeight);
  }
}

void ReportTab::SaveReport() {
  app::Session& s = window_->session();
  std::string start_posix;
  const std::string proposed = app::ProposedReportFileName(s);
  s.drives.ToPosix(proposed, &start_posix);
  // Starts on the ANSI filter. The dialog writes the filter the user picked back into this
  // variable.
  QString filter = QStringLiteral("Text files (save as ANSI)  (*.txt)");
  const QString chosen = QFileDialog::getSaveFileName(
      window_->frame(), QStringLiteral("Save Report"), Q(start_posix),
      QStringLiteral("Text files (save as ANSI)  (*.txt);;Text files (save as Unicode)  (*.txt);;All files (*.*)"),
      &filter);
  if (chosen.isEmpty()) return;
  QString path = chosen;
  // A name without an extension gets ".txt"; for example, "report" becomes "report.txt".
  if (!path.contains(QLatin1Char('.'), Qt::CaseSensitive) || QFileInfo(path).suffix().isEmpty()) {
    path += QStringLiteral(".txt");
  }
  // The path is turned back into drive form, and the Unicode filter asks for a Unicode save.
  app::SaveReport(s, s.drives.ToDriveForm(U(path)), filter.contains(QStringLiteral("Unicode")));
}

void ReportTab::OpenSavedReport() {
  app::Session& s = window_->session();
  const std::string& list_dir = window_->batch_tab()->files.dir;
  std::string dir_posix;
  // Starts in the Batch tab's list folder, or in BatchDir when that folder is empty.
  s.drives.ToPosix(list_dir.empty() ? s.locations.BatchDir : list_dir, &dir_posix);
  const QString chosen =
      QFileDialog::getOpenFileName(window_->frame(), QStringLiteral("Open Saved Report"), Q(dir_posix),
                                   QStringLiteral("Text files (*.txt);;Backup list files (*.bal);;All files (*.*)"));
  // The chosen file is opened in Notepad.exe through RunProgram, in drive form.
  if (!chosen.isEmpty()) execute::RunProgram(s, "Notepad.exe", s.drives.ToDriveForm(U(chosen)));
}

}  // namespace korvu::ui
