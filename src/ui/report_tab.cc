#include "ui/report_tab.h"

#include <QHBoxLayout>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <climits>

namespace korvu::ui {
namespace {

int ClampRows(size_t n) { return n > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n); }

}  // namespace

ReportModel::ReportModel(const std::vector<std::string>& lines, QObject* parent)
    : QAbstractListModel(parent), lines_(lines), rows_(ClampRows(lines.size())) {}

int ReportModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

QVariant ReportModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || index.row() < 0 || index.row() >= rows_ ||
      static_cast<size_t>(index.row()) >= lines_.size()) {
    return {};
  }
  const std::string& line = lines_[static_cast<size_t>(index.row())];
  return QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
}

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
  SetErrorMark(false);
}

void ReportTab::SetErrorMark(bool error) {
  QPalette palette = list->palette();
  palette.setColor(QPalette::Base, error ? QColor(255, 136, 34) : QColor(Qt::white));
  list->setPalette(palette);
}

}  // namespace korvu::ui
