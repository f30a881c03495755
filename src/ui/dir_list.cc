/*
 * Keeps one folder in drive form and lists it as a path plus its subfolders. Split breaks the
 * folder into a root ("X:\" or "\\server\share\") and names; Rebuild adds the root, each folder
 * down to the current one with growing indents, then the subfolders from fs_.ListDir.
 * first_subfolder_ marks where the subfolders start, and GetItemPath uses it to turn an item back
 * into a path. SetDirectory checks the text, the drive and the folder before switching, and Update
 * rebuilds and emits Changed. One click opens a folder on release, with press, release and double
 * click coordinated through two flags.
 */
#include "ui/dir_list.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>

#include "sys/paths.h"
#include "ui/widgets.h"

namespace korvu::ui {
namespace {

// Per-item data written by Rebuild: the ItemKind and the pixel indent that IndentDelegate reads.
constexpr int kKindRole = Qt::UserRole + 1;
constexpr int kIndentRole = Qt::UserRole + 2;

// Draws an item moved right by its indent.
class IndentDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem moved(option);
    // The whole item, picture, text and highlight, is drawn from the indent on.
    moved.rect.adjust(index.data(kIndentRole).toInt(), 0, 0, 0);
    QStyledItemDelegate::paint(painter, moved, index);
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.rwidth() += index.data(kIndentRole).toInt();
    // Rows are at least 17 pixels high, room for the 16-pixel pictures.
    size.setHeight(std::max(size.height(), 17));
    return size;
  }
};

// An exact byte comparison; "C:\A" and "C:\a" count as different folders.
bool SameText(std::string_view a, std::string_view b) { return a == b; }

}  // namespace

DirList::DirList(sys::Fs& fs, const sys::DriveMap& drives, QWidget* parent)
    : QListWidget(parent), fs_(fs), drives_(drives) {
  setItemDelegate(new IndentDelegate(this));
  // Single selection: OpenCurrent and the release logic work with the one current item.
  setSelectionMode(QAbstractItemView::SingleSelection);
  setUniformItemSizes(true);
  setIconSize(QSize(16, 16));
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setTextElideMode(Qt::ElideNone);
  setMinimumWidth(kWidth);
  const QStyle* st = style();
  closed_ = st->standardIcon(QStyle::SP_DirClosedIcon);
  opened_ = st->standardIcon(QStyle::SP_DirOpenIcon);
  // The current folder keeps the open picture; its item is drawn in bold.
  current_ = opened_;
  // Hidden and system folders: the closed picture, greyed.
  special_ = QIcon(closed_.pixmap(QSize(16, 16), QIcon::Disabled));
}

// Wider than the smallest width when there is room, so that paths fit.
QSize DirList::sizeHint() const { return QSize(kWidth + 50, 120); }

// Examples: "c:\Data\\Work\" gives root "C:\" and names Data and Work, since empty pieces are
// dropped; "C:" gives "C:\" and no names; "C:x" fails.
bool DirList::Split(std::string_view dir, std::string* root, std::vector<std::string>* names) {
  names->clear();
  std::string_view rest;
  if (dir.size() >= 2 && dir[1] == ':' && ((dir[0] >= 'A' && dir[0] <= 'Z') || (dir[0] >= 'a' && dir[0] <= 'z'))) {
    if (dir.size() > 2 && dir[2] != '\\') return false;
    char letter = dir[0];
    if (letter >= 'a') letter = static_cast<char>(letter - 'a' + 'A');
    *root = std::string(1, letter) + ":\\";
    rest = dir.size() > 3 ? dir.substr(3) : std::string_view();
  } else if (dir.size() > 2 && dir[0] == '\\' && dir[1] == '\\' && dir[2] != '?') {
    const size_t server_end = dir.find('\\', 2);
    // "\\srv" with no backslash after the server, or "\\\x" with an empty server, fails.
    if (server_end == std::string_view::npos || server_end == 2) return false;
    const size_t share_end = dir.find('\\', server_end + 1);
    const std::string_view share_root = dir.substr(0, share_end);
    // An empty share, as in "\\srv\", fails here: share_root is no longer than the server part
    // plus its backslash.
    if (share_root.size() <= server_end + 1) return false;
    *root = std::string(share_root) + "\\";
    rest = share_end == std::string_view::npos ? std::string_view() : dir.substr(share_end + 1);
  } else {
    return false;
  }
  while (!rest.empty()) {
    const size_t cut = rest.find('\\');
    const std::string_view name = rest.substr(0, cut);
    // Relative pieces are refused rather than resolved, so a folder built from names never leaves
    // its root.
    if (name == "." || name == "..") return false;
    if (!name.empty()) names->emplace_back(name);
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
  }
  return true;
}

bool DirList::SetDirectory(std::string_view dir) {
  std::string root;
  std::vector<std::string> names;
  if (!Split(dir, &root, &names)) return false;
  std::string folder = root;
  // Rebuilds a canonical text with single backslashes and no trailing one after a name; a bare
  // drive stays "X:\".
  for (size_t i = 0; i < names.size(); ++i) folder += (i == 0 ? "" : "\\") + names[i];
  // Moving to the current folder does nothing and returns false, so no rebuild and no Changed.
  if (SameText(folder, directory_)) return false;
  // The drive is asked first, time-limited, so a dead drive never holds
  // the window; then the folder itself.
  if (!sys::DriveReady(drives_, root[1] == ':' ? std::string_view(root) : sys::RemoveTrailingBackslash(root))) {
    return false;
  }
  if (!sys::DirExistsLong(fs_, folder)) return false;
  directory_ = folder;
  Update();
  return true;
}

char DirList::Drive() const {
  // 0 for a share path or when no folder is set.
  return directory_.size() >= 2 && directory_[1] == ':' ? directory_[0] : 0;
}

void DirList::SetDrive(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  // Choosing the drive already shown keeps the current subfolder rather than going to its root.
  if (letter == Drive()) return;
  // When the root cannot be reached, SetDirectory returns false and the list stays as it was.
  SetDirectory(std::string(1, letter) + ":\\");
}

void DirList::SetShowSysHid(bool show) {
  if (show == show_sys_hid_) return;
  show_sys_hid_ = show;
  if (!show && !directory_.empty()) {
    std::string root;
    std::vector<std::string> names;
    // directory_ is set directly, without SetDirectory's drive and existence checks.
    if (Split(directory_, &root, &names)) directory_ = root[1] == ':' ? root : sys::RemoveTrailingBackslash(root);
  }
  // Rebuilds also when switching on, so hidden and system folders appear at once.
  Update();
}

std::string DirList::GetItemPath(int index) const {
  std::string root;
  std::vector<std::string> names;
  // An index outside the list, or a folder Split refuses, gives the current folder.
  if (index < 0 || index >= count() || !Split(directory_, &root, &names)) return directory_;
  // Subfolder items: the current folder, a backslash and the item's text.
  if (index >= first_subfolder_) return sys::AddTrailingBackslash(directory_) + U(item(index)->text());
  // Item 0 is the root.
  if (index == 0) return root[1] == ':' ? root : sys::RemoveTrailingBackslash(root);
  std::string path = root;
  // Item k is the root plus the first k names; in "C:\A\B\C", item 2 gives "C:\A\B" and item 3 the
  // current folder.
  for (int i = 0; i < index && i < static_cast<int>(names.size()); ++i) path += (i == 0 ? "" : "\\") + names[i];
  return path;
}

void DirList::OpenCurrent() {
  const int index = currentRow();
  if (index < 0) return;
  SetDirectory(GetItemPath(index));
}

void DirList::Update() {
  Rebuild();
  emit Changed(Q(directory_));
}

void DirList::Rebuild() {
  // On an empty or unsplittable folder the list stays empty with first_subfolder_ 0.
  clear();
  first_subfolder_ = 0;
  std::string root;
  std::vector<std::string> names;
  if (directory_.empty() || !Split(directory_, &root, &names)) return;
  QFont bold = font();
  bold.setBold(true);
  const auto add = [this](const QString& text, const QIcon& icon, int kind, int indent) {
    auto* entry = new QListWidgetItem(icon, text, this);
    entry->setData(kKindRole, kind);
    entry->setData(kIndentRole, indent);
    entry->setToolTip(text);
    return entry;
  };
  // The root, the folders on the way down, the current folder.
  const QString root_text = Q(root[1] == ':' ? root : sys::RemoveTrailingBackslash(root));
  // When there are no names, the root itself is the current folder and gets the current picture.
  QListWidgetItem* current = add(root_text, names.empty() ? current_ : opened_, names.empty() ? kCurrent : kOpened, 2);
  for (size_t i = 0; i < names.size(); ++i) {
    const bool last = i + 1 == names.size();
    // Path folders are indented 6, 10, 14 pixels and so on by depth.
    current = add(Q(names[i]), last ? current_ : opened_, last ? kCurrent : kOpened, 4 * static_cast<int>(i + 1) + 2);
  }
  // After the loop, current holds the last path item, which is the current folder.
  current->setFont(bold);
  first_subfolder_ = count();
  // The subfolders, sorted by name (as the listing gives them).
  std::vector<sys::DirEntry> entries;
  // ListDir returns 0 on success; on failure only the path items are listed.
  if (fs_.ListDir(directory_, &entries) == 0) {
    // Subfolders sit 8 pixels to the right of the current folder; with two names the current
    // folder is at 10 and its subfolders at 18.
    const int indent = 4 * static_cast<int>(names.size() + 1) + 6;
    for (const sys::DirEntry& entry : entries) {
      if (!entry.IsDirectory()) continue;
      const bool special = (entry.attributes & (sys::kAttrHidden | sys::kAttrSystem)) != 0;
      if (special && !show_sys_hid_) continue;
      add(Q(entry.name), special ? special_ : closed_, special ? kSpecial : kClosed, indent);
    }
  }
  // The current folder is selected and scrolled into view, so Return reopens it harmlessly.
  setCurrentItem(current);
  scrollToItem(current);
}

void DirList::mousePressEvent(QMouseEvent* event) {
  // Only a left press on an item can open a folder on release.
  pressed_on_item_ = event->button() == Qt::LeftButton && itemAt(event->position().toPoint()) != nullptr;
  opened_on_release_ = false;
  QListWidget::mousePressEvent(event);
  // Emitted after the base handler, so the pressed item is already current.
  if (pressed_on_item_) emit ItemPressed();
}

void DirList::mouseReleaseEvent(QMouseEvent* event) {
  QListWidget::mouseReleaseEvent(event);
  // Releasing the button opens the clicked folder, so one click is enough.
  const bool open = pressed_on_item_ && event->button() == Qt::LeftButton &&
                    itemAt(event->position().toPoint()) == currentItem();
  pressed_on_item_ = false;
  if (!open) return;
  opened_on_release_ = true;
  OpenCurrent();
}

void DirList::mouseDoubleClickEvent(QMouseEvent* event) {
  // The first click of a double click has opened its folder already; the
  // second one opens nothing more (its release is not taken either).
  event->accept();
  if (opened_on_release_ || event->button() != Qt::LeftButton) return;
  if (itemAt(event->position().toPoint()) == nullptr) return;
  // The base double-click handler is not called, so the item under the pointer is made current
  // here.
  setCurrentItem(itemAt(event->position().toPoint()));
  opened_on_release_ = true;
  OpenCurrent();
}

void DirList::keyPressEvent(QKeyEvent* event) {
  // Return or Enter opens the selected folder; other keys keep the usual list navigation.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    OpenCurrent();
    event->accept();
    return;
  }
  QListWidget::keyPressEvent(event);
}

}  // namespace korvu::ui
