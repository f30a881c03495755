/*
 * Builds the Help tab and the hidden Test tab, plus the free functions for the version text, the
 * program icon and the built-in project links. The Help tab puts an about column (icon, name,
 * version, contact link, three buttons) beside a read-only quick-reference view. The Test tab
 * holds job checkboxes, a one-character version marker, two path fields and a drive list. Each tab
 * is built in its constructor and wired later by Connect over the window's services. A click on
 * the Help tab's name works only after Connect has stored the window and ApplyLinks a homepage;
 * the Test tab writes its controls into the session's job record on each click or edit.
 */
#include "ui/help_tab.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <iterator>

#include "execute/launch.h"
#include "sys/drive_names.h"
#include "ui/quick_reference.h"
#include "ui/widgets.h"
#include "ui/window_services.h"

namespace korvu::ui {

// Each size from 16 to 256 pixels comes from the resources, so the icon scales without blurring;
// the theme's icon of that name wins when installed, and the built-in set is only its fallback.
QIcon ProgramIcon() {
  QIcon built_in;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) built_in.addFile(QStringLiteral(":/icons/korvu-%1.png").arg(size));
  return QIcon::fromTheme(QStringLiteral("korvu"), built_in);
}

// The three addresses come from build-time macros in the order homepage, releases, issues,
// matching the ProjectLinks fields; an empty one hides its commands through ApplyLinks and the
// window's ApplyProjectLinks.
ProjectLinks BuiltInProjectLinks() {
  return {QStringLiteral(KORVU_HOMEPAGE_URL), QStringLiteral(KORVU_RELEASES_URL), QStringLiteral(KORVU_ISSUES_URL)};
}

QString VersionNumberText() { return QStringLiteral("ver. 2.90.0.a"); }

// The date is the executable's modification day converted to UTC, so every start of one build
// shows the same date; when the file cannot be found, today's local date is shown instead.
QString VersionText() {
  const QFileInfo exe(QCoreApplication::applicationFilePath());
  const QDate day = exe.exists() ? exe.lastModified().toUTC().date() : QDate::currentDate();
  return VersionNumberText() + QStringLiteral(" (%1)").arg(day.toString(QStringLiteral("yyyy-MM-dd")));
}

// The about column sits at stretch 0 and the text view at stretch 1, so the quick reference takes
// all the width the column leaves.
HelpTab::HelpTab(QWidget* parent) : QWidget(parent) {
  setObjectName("HelpTab");
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(6, 6, 6, 6);
  outer->setSpacing(10);

  auto* about = new QVBoxLayout;
  about->setSpacing(4);
  icon = new QLabel(this);
  icon->setPixmap(ProgramIcon().pixmap(48, 48));
  name_label = new QLabel(QStringLiteral("Korvu"), this);
  name_label->setObjectName("KvLabel1");
  QFont big = name_label->font();
  // The name is six points larger than the label's default font, and bold.
  big.setPointSize(big.pointSize() + 6);
  big.setBold(true);
  name_label->setFont(big);
  version_label = new QLabel(VersionText(), this);
  version_label->setObjectName("VersionLabel1");
  contact_label = new QLabel(this);
  contact_label->setObjectName("AboutLabel2");
  contact_label->setCursor(Qt::PointingHandCursor);
  // eventFilter turns a mouse release on the name into opening the homepage, since a plain label
  // has no click signal.
  name_label->installEventFilter(this);
  auto* header = new QHBoxLayout;
  header->addWidget(icon);
  header->addWidget(name_label, 1);
  about->addLayout(header);
  about->addWidget(version_label);
  about->addWidget(contact_label);
  guide_button = new QPushButton(QStringLiteral("Guide [F1]"), this);
  guide_button->setObjectName("UserGuideButton1");
  manual_button = new QPushButton(QStringLiteral("Manual [F2]"), this);
  manual_button->setObjectName("UserManualButton1");
  readme_button = new QPushButton(QStringLiteral("Readme"), this);
  readme_button->setObjectName("ReadmeButton1");
  for (QPushButton* b : {guide_button, manual_button, readme_button}) about->addWidget(b);
  about->addStretch(1);
  outer->addLayout(about, 0);

  text = new QPlainTextEdit(this);
  text->setObjectName("HelpText1");
  text->setReadOnly(true);
  // Lines are not wrapped, so the reference's fixed-width columns stay aligned and the view
  // scrolls sideways instead.
  text->setLineWrapMode(QPlainTextEdit::NoWrap);
  text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // Tab stops every eight space widths of the fixed font; for example, a space 8 pixels wide gives
  // a tab stop every 64 pixels.
  text->setTabStopDistance(text->fontMetrics().horizontalAdvance(QLatin1Char(' ')) * 8);
  outer->addWidget(text, 1);
}

// Replaces the view's whole text on each call, so the Test tab's help button can reload it at any
// time.
void HelpTab::LoadQuickReference() { text->setPlainText(Q(QuickReferenceText())); }

TestTab::TestTab(QWidget* parent) : QWidget(parent) {
  setObjectName("TestTab");
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(6, 6, 6, 6);
  grid->setVerticalSpacing(2);
  subtract_1h = new QCheckBox(QStringLiteral("Subtract 1h file time"), this);
  subtract_1h->setObjectName("Subtract1hCBox1");
  compare_size = new QCheckBox(QStringLiteral("Compare file size"), this);
  compare_size->setObjectName("CompareFileSizeCBox1");
  del_source = new TriStateCheckBox(QStringLiteral("Del. source"), this);
  del_source->setObjectName("DelSourceCBox1");
  bidirectional = new QCheckBox(QStringLiteral("Bidirectional"), this);
  bidirectional->setObjectName("BidirectionalCBox1");
  // For reading only: ControlsToJob never writes this box back into the job.
  bidirectional->setEnabled(false);
  ask_before = new QCheckBox(QStringLiteral("Ask before"), this);
  ask_before->setObjectName("AskCBox1");
  version_marker = new QLineEdit(QStringLiteral("@"), this);
  version_marker->setObjectName("VcharEdit1");
  // One character at most; ControlsToJob still stores '@' for an empty field or a non-ASCII
  // character.
  version_marker->setMaxLength(1);
  version_marker->setMaximumWidth(30);
  left_path = new QLineEdit(this);
  left_path->setObjectName("DirLEdit1");
  right_path = new QLineEdit(this);
  right_path->setObjectName("DirREdit1");
  fill_drives = new QPushButton(QStringLiteral("Fill drive List"), this);
  fill_drives->setObjectName("FillDriveListButton1");
  drives = new QListWidget(this);
  drives->setObjectName("DrivesListBox1");
  scratch = new QPlainTextEdit(this);
  scratch->setObjectName("TempMemo");
  reload_help = new QPushButton(QStringLiteral("Help text"), this);
  reload_help->setObjectName("HelpButton1");

  grid->addWidget(subtract_1h, 0, 0);
  grid->addWidget(compare_size, 1, 0);
  grid->addWidget(del_source, 2, 0);
  grid->addWidget(bidirectional, 3, 0);
  grid->addWidget(ask_before, 4, 0);
  auto* marker_row = new QHBoxLayout;
  marker_row->addWidget(new QLabel(QStringLiteral("Version marker"), this));
  marker_row->addWidget(version_marker);
  marker_row->addStretch(1);
  grid->addLayout(marker_row, 5, 0);
  grid->addWidget(left_path, 0, 1);
  grid->addWidget(right_path, 1, 1);
  grid->addWidget(fill_drives, 2, 1);
  // The drive list spans rows 3 to 6 of column 1 and the scratch text rows 0 to 5 of column 2,
  // which leaves row 6 of column 2 to the help button.
  grid->addWidget(drives, 3, 1, 4, 1);
  grid->addWidget(scratch, 0, 2, 6, 1);
  grid->addWidget(reload_help, 6, 2);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(2, 2);
}

// ---- Commands.

void HelpTab::Connect(WindowServices& window) {
  // Stored for eventFilter, which opens the homepage only once this is set.
  window_ = &window;
  // The lambdas keep references to the session and the window, so both must outlive this tab.
  app::Session& s = window.session();
  connect(guide_button, &QPushButton::clicked, this,
          [&s, &window] { execute::OpenWithShell(s, window.ManualPage("guide.html")); });
  connect(manual_button, &QPushButton::clicked, this, [&s, &window] {
    // The page follows the tab shown at the time of the click, through ManualTopic; an index past
    // the Report tab opens the welcome page.
    execute::OpenWithShell(s, window.ManualPage(ManualTopic(window.page_control()->currentIndex())));
  });
  connect(readme_button, &QPushButton::clicked, this,
          [&s] { execute::OpenWithShell(s, s.locations.ReadmeFile); });
  connect(contact_label, &QLabel::linkActivated, this,
          [&s](const QString& link) { execute::OpenWithShell(s, U(link)); });
}

void HelpTab::ApplyLinks(const ProjectLinks& links) {
  homepage_ = links.homepage;
  // Without a homepage the name keeps the arrow cursor and an empty tooltip, and eventFilter
  // ignores releases on it.
  name_label->setCursor(homepage_.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
  name_label->setToolTip(homepage_);
  contact_label->setText(QStringLiteral("<a href=\"%1\">Report a problem or an idea</a>").arg(links.issues));
  contact_label->setToolTip(links.issues);
  // The label is hidden when no issues address was built in, instead of showing a link with
  // nothing behind it.
  contact_label->setVisible(!links.issues.isEmpty());
}

bool HelpTab::eventFilter(QObject* watched, QEvent* event) {
  // The program name opens the homepage, as "Go to Homepage(s)" does.
  if (watched == name_label && event->type() == QEvent::MouseButtonRelease && !homepage_.isEmpty() &&
      window_ != nullptr) {
    execute::OpenWithShell(window_->session(), U(homepage_));
    // Returning true consumes the release, so the label does no further handling of it.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

std::string_view HelpTab::ManualTopic(int tab) {
  // By tab index, up to the Report tab; the other tabs open the welcome page.
  static constexpr std::string_view kTabTopics[] = {
      "interface\\tab_back.html",  "interface\\tab_sync.html",    "interface\\tab_manual.html",
      "interface\\tab_batch.html", "interface\\tab_options.html", "interface\\tab_report.html"};
  // Ties the table's length to the Report tab's index, so a tab added before it without a topic
  // fails to compile.
  static_assert(std::size(kTabTopics) == WindowServices::kReportTab + 1);
  if (tab < 0 || tab > WindowServices::kReportTab) return "intro\\welcome.html";
  return kTabTopics[tab];
}

void TestTab::Connect(WindowServices& window) {
  app::Session& s = window.session();
  // The tri-state box is treated as a QCheckBox for its clicked signal; each click rewrites all of
  // the tab's job fields, not only the clicked box's own.
  for (QCheckBox* box : {subtract_1h, compare_size, static_cast<QCheckBox*>(del_source), ask_before}) {
    connect(box, &QCheckBox::clicked, this, [this, &s] { ControlsToJob(&s.job); });
  }
  connect(version_marker, &QLineEdit::textEdited, this, [this, &s] { ControlsToJob(&s.job); });
  connect(fill_drives, &QPushButton::clicked, this, [this, &s, &window] {
    std::vector<std::string>& names = window.batch_state().drive_names;
    // The drive table is kept in the window's batch state, and the list widget is cleared and
    // refilled from it.
    names = sys::FillDriveNameTable(s.drives);
    drives->clear();
    for (const std::string& entry : names) drives->addItem(Q(entry));
  });
}

void TestTab::JobToControls(const model::JobSettings& job) {
  subtract_1h->setChecked(job.Subtract1h);
  compare_size->setChecked(job.CompareFileSize);
  del_source->SetState(job.DelSource);
  bidirectional->setChecked(job.Bidirectional);
  ask_before->setChecked(job.AskBefore);
  // The marker byte is shown as a one-character string; QChar::fromLatin1 shows a byte above 127
  // as its Latin-1 character.
  version_marker->setText(QString(QChar::fromLatin1(job.VersionMarker)));
}

void TestTab::ControlsToJob(model::JobSettings* job) const {
  job->Subtract1h = subtract_1h->isChecked();
  job->CompareFileSize = compare_size->isChecked();
  job->DelSource = del_source->State();
  job->AskBefore = ask_before->isChecked();
  const QString marker = version_marker->text();
  // Only a single character below 128 is taken; "é", "ab" or an empty field all store '@'.
  job->VersionMarker = marker.size() == 1 && marker[0].unicode() < 128 ? marker[0].toLatin1() : '@';
}

}  // namespace korvu::ui
