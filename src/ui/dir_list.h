// The folder list of the Manual tab: the path from the drive root down to
// the current folder, then the current folder's subfolders, each with a
// folder picture. Hidden and system folders are listed only on request and
// then carry a picture of their own. Paths are in drive form.
#pragma once

#include <QIcon>
#include <QListWidget>
#include <string>
#include <string_view>

#include "sys/drive_map.h"
#include "sys/fs.h"

namespace korvu::ui {

class DirList : public QListWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 145;
  // Item kinds (Qt::UserRole + 1 of an item).
  enum ItemKind { kOpened = 0, kCurrent = 1, kClosed = 2, kSpecial = 3 };

  DirList(sys::Fs& fs, const sys::DriveMap& drives, QWidget* parent = nullptr);

  const std::string& Directory() const { return directory_; }
  // Moves to a folder: only a folder whose drive answers and that exists,
  // and that differs from the current one, is taken (true); the list is
  // rebuilt and Changed raised. Anything else changes nothing (false).
  bool SetDirectory(std::string_view dir);
  // The drive letter of the current folder (upper case), 0 for a network
  // folder or none.
  char Drive() const;
  // Moves to the root of a drive when it exists and is not the current
  // drive.
  void SetDrive(char letter);

  bool ShowSysHid() const { return show_sys_hid_; }
  // Switching it off first moves to the drive root (the current folder
  // might be hidden); then the list is rebuilt and Changed raised.
  void SetShowSysHid(bool show);

  // The folder an item stands for.
  std::string GetItemPath(int index) const;
  // Moves to the folder of the selected item.
  void OpenCurrent();
  // Rebuilds the list and raises Changed.
  void Update();
  // Rebuilds the list quietly (after a run changed the folders).
  void Refresh() { Rebuild(); }

  QSize sizeHint() const override;

 signals:
  // After every rebuild.
  void Changed(const QString& directory);
  // The user pressed a mouse button on an item (before the folder opens).
  void ItemPressed();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Rebuild();
  // "X:\" or "\\server\share\" of a folder, and the names below it.
  static bool Split(std::string_view dir, std::string* root, std::vector<std::string>* names);

  sys::Fs& fs_;
  const sys::DriveMap& drives_;
  std::string directory_;
  bool show_sys_hid_ = false;
  bool pressed_on_item_ = false;
  bool opened_on_release_ = false;
  QIcon opened_, current_, closed_, special_;
  // Items from this index on are subfolders of the current folder.
  int first_subfolder_ = 0;
};

}  // namespace korvu::ui
