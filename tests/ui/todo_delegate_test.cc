// The to-do list's drawing: the look of each line kind (a table of cases)
// and rows rendered into images, checked pixel by pixel.
#include <QApplication>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTest>

#include "model/todo_list.h"
#include "ui/todo_delegate.h"
#include "ui/todo_model.h"
#include "ui/ui_test_support.h"

namespace korvu::ui {
namespace {

// Palette colours shared by LookOf in the table test and by the option in RenderRow, so the
// expected colours in both tests are written against these same values.
const QColor kWhite(Qt::white);
const QColor kBlack(Qt::black);
const QColor kHighlight(48, 140, 198);
const QColor kHighlightText(Qt::white);

// One row of `width` pixels drawn by the delegate.
QImage RenderRow(const std::string& text, int state, bool selected, int tab_width, int width = 640) {
  // A one-line list makes model.index(0) the line under test; the state is narrowed to uint8_t
  // before it is stored.
  model::TodoList list;
  list.Add(text, static_cast<uint8_t>(state));
  TodoListModel model(list);
  TodoDelegate delegate(&model);
  delegate.SetTabWidth(tab_width);
  // The font is fixed and the row height comes from RowHeight for that same font, so the image is
  // exactly one row tall.
  QFont font(QStringLiteral("DejaVu Sans Mono"));
  font.setPointSize(10);
  const int height = TodoDelegate::RowHeight(font);
  QImage image(width, height, QImage::Format_RGB32);
  // Magenta marks pixels the delegate never painted, so a sampled point the delegate skipped
  // cannot match any expected colour.
  image.fill(Qt::magenta);
  QStyleOptionViewItem option;
  option.rect = QRect(0, 0, width, height);
  option.font = font;
  // Only Base, Highlight and HighlightedText are set; the expected background and text colours of
  // the rows are built from these values.
  option.palette.setColor(QPalette::Base, kWhite);
  option.palette.setColor(QPalette::Highlight, kHighlight);
  option.palette.setColor(QPalette::HighlightedText, kHighlightText);
  option.state = QStyle::State_Enabled;
  // State_Selected is what moves a row to the highlight pair in the tests below.
  if (selected) option.state |= QStyle::State_Selected;
  QPainter painter(&image);
  delegate.paint(&painter, option, model.index(0));
  return image;
}

// QColor built from a QRgb ignores alpha and sets it opaque, so it compares equal to the opaque
// colour constants.
QColor Pixel(const QImage& image, int x, int y) { return QColor(image.pixel(x, y)); }

}  // namespace

class TodoDelegateTest : public QObject {
  Q_OBJECT

 private slots:
  void LookByStateAndKind();
  void RowColours();
  void WideLeftFieldIsOneRun();
  void StateIcons();
};

void TodoDelegateTest::LookByStateAndKind() {
  using namespace todo_colours;
  // Each case gives a line text, its state and selection, and the LineLook fields expected for
  // them; an invalid right colour means the look has no right-column background of its own.
  struct Case {
    const char* text;
    int state;
    bool selected;
    QColor background;
    QColor text_colour;
    bool bold;
    QColor right;  // invalid: no own right-column colour
  };
  // In these cases a copy line in state 1 keeps the base background and gets kRight, or
  // kRightReverse when its arrow field reads ">>>"; states 0 and 2 replace the background with
  // kDisabled or kReverse and drop the right colour; each selected case takes the highlight pair.
  const Case cases[] = {
      {"+ a.txt\t >> ", 1, false, kWhite, kBlack, false, kRight},
      {"+ a.txt\t >>>", 1, false, kWhite, kBlack, false, kRightReverse},
      {"+ a.txt\t >> ", 0, false, kDisabled, kBlack, false, QColor()},
      {"+ a.txt\t >> ", 2, false, kReverse, kBlack, false, QColor()},
      {"+-a.txt\t >> ", 1, false, kWhite, kNavy, false, kRight},
      {"+*a.txt\t >> ", 1, false, kWhite, kMaroon, false, kRight},
      {"# == Update (backup) - C:\\a\\*.*\t >  C:\\b  /u ==", 0, false, kHeader, kWhite, true, QColor()},
      {"# == <<<<<<<<<<< - C:\\b\t >  C:\\a", 0, false, kReverseHeader, kWhite, true, QColor()},
      {"# == Update (backup) - x ==", 0, true, kHighlight, kHighlightText, true, QColor()},
      {"#-WARNING: Directory does not exist  C:\\x", 0, false, kWarning, kMaroon, false, QColor()},
      {"#-WARNING: selected", 0, true, kHighlight, kHighlightText, false, QColor()},
      {"#' a note", 0, false, kNote, kBlack, false, QColor()},
      {"=[C:\\a\t >> C:\\b", 0, false, kLabelCreate, kBlack, false, QColor()},
      {"= C:\\a\t >> C:\\b", 1, false, kLabel, kBlack, false, QColor()},
      {"= C:\\a\t >> C:\\b", 1, true, kHighlight, kHighlightText, false, QColor()},
      {"# LIST done", 0, false, kComment, kBlack, false, QColor()},
      {"[ sub\t >> sub", 1, false, kWhite, kBlack, true, kRight},
      {"$ Delete surplus directory\t >> C:\\b\\x", 1, false, kWhite, kMaroon, true, kRight},
      {"* Delete file\t >> old.txt", 0, false, kDisabled, kMaroon, false, QColor()},
  };
  for (const Case& c : cases) {
    // LookOf receives the palette colours directly, so the table is checked without painting
    // anything.
    const LineLook look = LookOf(c.text, c.state, c.selected, kWhite, kBlack, kHighlight, kHighlightText);
    // The label names the text, state and selection, so a failed check points at its case.
    const QByteArray label = QByteArray(c.text) + " state " + QByteArray::number(c.state) +
                             (c.selected ? " selected" : "");
    QVERIFY2(look.background == c.background, label.constData());
    QVERIFY2(look.text == c.text_colour, label.constData());
    QVERIFY2(look.bold == c.bold, label.constData());
    QVERIFY2(look.right_background == c.right, label.constData());
  }
}

void TodoDelegateTest::RowColours() {
  using namespace todo_colours;
  struct Case {
    const char* text;
    int state;
    QColor left;
    QColor right;
  };
  // Short fields, so the sampled points lie on background, not on text.
  const Case cases[] = {
      {"+ a\t >> ", 1, kWhite, kRight},
      {"+ a\t >>>", 1, kWhite, kRightReverse},
      {"+-a\t >> ", 0, kDisabled, kDisabled},
      {"+ a\t >> ", 2, kReverse, kReverse},
      {"=[C:\\a\t >> C:\\b", 1, kLabelCreate, kLabelCreate},
      {"# == Update (backup) - x\t >  y ==", 0, kHeader, kHeader},
      {"#-W", 0, kWarning, kWarning},
      {"#'n", 0, kNote, kNote},
  };
  // The sample for the left field lies 244 pixels (250 - 6) right of where text starts, just short
  // of the tab stop and clear of the short left text.
  const int tab_width = 250;
  // Text starts after the icon, with kOffset on each side of it.
  const int text_left = TodoDelegate::kOffset + TodoDelegate::kIconSize + TodoDelegate::kOffset;
  for (const Case& c : cases) {
    const QImage row = RenderRow(c.text, c.state, false, tab_width);
    const int middle = row.height() / 2;
    const QByteArray label(c.text);
    // The right sample is 4 pixels from the right edge; where both colours in a case are equal,
    // the whole row is expected in one background.
    QVERIFY2(Pixel(row, text_left + tab_width - 6, middle) == c.left, label.constData());
    QVERIFY2(Pixel(row, row.width() - 4, middle) == c.right, label.constData());
    // The light-grey line along the top edge.
    QVERIFY2(Pixel(row, row.width() / 2, 0) == kDisabled, label.constData());
    // The sample at x = 1 and the one at mid-width show the top line runs across the row.
    QVERIFY2(Pixel(row, 1, 0) == kDisabled, label.constData());
  }
}

void TodoDelegateTest::WideLeftFieldIsOneRun() {
  // The left field is wider than the tab width: no right column of its own.
  const QImage row = RenderRow("+ a_rather_long_file_name.txt\t >> ", 1, false, 40);
  QCOMPARE(Pixel(row, row.width() - 4, row.height() / 2), QColor(Qt::white));
}

void TodoDelegateTest::StateIcons() {
  // The icon sits at the left edge plus the offset; each state draws its own.
  const QImage unchecked = RenderRow("+ a\t >> ", 0, false, 250);
  const QImage checked = RenderRow("+ a\t >> ", 1, false, 250);
  const QImage reverse = RenderRow("+ a\t >> ", 2, false, 250);
  const int y = unchecked.height() / 2;
  // The icon's centre column: kOffset from the left edge plus half the icon size.
  const int x = TodoDelegate::kOffset + TodoDelegate::kIconSize / 2;
  // Two points are compared, so the states only need to differ at one of them.
  QVERIFY(Pixel(unchecked, x, y) != Pixel(checked, x, y) || Pixel(unchecked, x - 2, y + 2) != Pixel(checked, x - 2, y + 2));
  int green = 0;
  int red = 0;
  // Scans the icon's whole column strip over the full row height, counting green-dominant pixels
  // in the checked icon and red-dominant ones in the reverse icon.
  for (int dx = 0; dx < TodoDelegate::kIconSize; ++dx) {
    for (int dy = 0; dy < checked.height(); ++dy) {
      const QColor c = Pixel(checked, TodoDelegate::kOffset + dx, dy);
      if (c.green() > 90 && c.red() < 60 && c.blue() < 60) ++green;
      const QColor r = Pixel(reverse, TodoDelegate::kOffset + dx, dy);
      if (r.red() > 120 && r.green() < 80 && r.blue() < 40) ++red;
    }
  }
  // At least four matching pixels are required in each icon.
  QVERIFY(green > 3);
  QVERIFY(red > 3);
}

}  // namespace korvu::ui

KORVU_UI_TEST_MAIN(korvu::ui::TodoDelegateTest)
#include "todo_delegate_test.moc"
