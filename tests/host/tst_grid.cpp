// The grid as the modules drive it: sizes, cells, rows, focus and selection, the two
// notifications under real mouse and key input, column dragging, painting, a million rows.
#include "KestrinGrid.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QScrollBar>
#include <QToolTip>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Drives a real widget through its public calls and through synthetic mouse, key, wheel and help
// events, then compares its state, its notifications and its painted pixels with fixed
// expectations. GridTest builds and shows a fresh grid of 41 rows and 5 columns for each test, and
// Recorder stores what the grid reports, together with the focus at that moment. Tests that count
// events clear the recorder after their preparatory clicks, because those clicks report too. Cell
// coordinates are turned into mouse positions with CellRect, so a cell has to be scrolled into
// view before it can be clicked.
constexpr int kGridId = 7;

// The meaning of a and b depends on kind: the previous row and column for ChangeSel, the cell that
// was hit for DblClk, and zeros for RButtonUp, which carries point instead.
struct Event {
    enum Kind { ChangeSel, RButtonUp, DblClk } kind;
    int a = 0, b = 0;
    QPoint point;
    int focusRow = 0, focusCol = 0;  // the grid's focus when the notification came
    // Equality covers the recorded focus and the point as well, so an expected event written out
    // in a test also states where the focus was during the callback.
    bool operator==(const Event&) const = default;
};

// The grid pointer is borrowed and is read inside each callback, so it must be set before the grid
// can send its first notification. SetUp does this before SetInterface.
class Recorder : public IKestrinGrid {
public:
    CKestrinGrid* grid = nullptr;
    std::vector<Event> events;
    void OnGridChangeSel(int id, int previousRow, int previousCol) override
    {
        EXPECT_EQ(id, kGridId);
        events.push_back({Event::ChangeSel, previousRow, previousCol, {}, grid->GetFocusRow(), grid->GetFocusCol()});
    }
    void OnGridRButtonUp(int id, unsigned int, QPoint point) override
    {
        EXPECT_EQ(id, kGridId);
        events.push_back({Event::RButtonUp, 0, 0, point, grid->GetFocusRow(), grid->GetFocusCol()});
    }
    void OnGridLButtonDblClk(int id, int row, int col) override
    {
        events.push_back({Event::DblClk, row, col, {}, grid->GetFocusRow(), grid->GetFocusCol()});
    }
};

// A loans-view-like grid: header row, narrow mark column, four data columns.
class GridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        grid = std::make_unique<CKestrinGrid>(nullptr, kGridId);
        recorder.grid = grid.get();
        grid->resize(420, 300);
        grid->CreateData();
        grid->SetInterface(&recorder);
        grid->SetAllowAdjustColWidth(true);
        grid->SetRows(1);
        grid->SetCols(5);
        grid->SetFixRows(1);
        grid->SetFixCols(1);
        grid->SetColWidth(0, 20);
        for (int c = 1; c < 5; ++c) {
            grid->SetColWidth(c, 80);
            grid->SetCellValue(0, c, QStringLiteral("H%1").arg(c));
        }
        fill(40);
        grid->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
        grid->ReDraw();
    }

    // Row r carries the row data 1000 + r, so row 7 reads 1007. On a grid that is already filled,
    // the first pass calls SetRows(2), which cuts the old rows away before new ones are added.
    void fill(int dataRows)
    {
        for (int r = 1; r <= dataRows; ++r) {
            // The row has to exist before its cells are written, because SetCellValue ignores a
            // row outside the grid.
            grid->SetRows(r + 1);
            for (int c = 1; c < 5; ++c)
                grid->SetCellValue(r, c, QStringLiteral("r%1c%2").arg(r).arg(c));
            grid->SetRowData(r, 1000 + r);
        }
    }

    QPoint centre(int row, int col) const { return grid->CellRect(row, col).center(); }
    void click(int row, int col, Qt::KeyboardModifiers mods = {}, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(grid->viewport(), button, mods, centre(row, col));
    }
    // Each point is x = column, y = row, the reverse of the (row, col) order of click and centre.
    // Comparing the vectors also fixes the order: row by row from the top, columns left to right.
    std::vector<QPoint> selected() const
    {
        QList<QPoint> cells;
        grid->GetCellSelect(cells);
        return {cells.begin(), cells.end()};
    }
    // grab() pictures the whole widget, frame included, while CellRect is in viewport coordinates.
    // The point is therefore shifted to the widget first and then scaled to the image's device
    // pixels, so the lookup also holds on a high-density screen.
    QColor pixel(const QImage& img, QPoint viewportPoint) const
    {
        const QPoint p = grid->viewport()->mapTo(grid.get(), viewportPoint) * img.devicePixelRatio();
        return img.pixelColor(p);
    }

    // Declared before grid so that it is destroyed after it: members go in reverse order, and the
    // grid holds a pointer to the recorder until its own destruction.
    Recorder recorder;
    std::unique_ptr<CKestrinGrid> grid;
};

TEST_F(GridTest, SizesCellsAndRowsRoundTrip)
{
    EXPECT_EQ(grid->GetRows(), 41);
    EXPECT_EQ(grid->GetCols(), 5);
    EXPECT_EQ(grid->GetFixRows(), 1);
    EXPECT_EQ(grid->GetFixCols(), 1);
    EXPECT_EQ(grid->GetColWidth(0), 20);
    EXPECT_EQ(grid->GetCellValue(7, 3), QStringLiteral("r7c3"));
    EXPECT_EQ(grid->GetRowData(7), 1007u);

    // Out-of-range calls are ignored and read as empty.
    grid->SetCellValue(41, 1, QStringLiteral("x"));
    grid->SetCellValue(1, 5, QStringLiteral("x"));
    EXPECT_EQ(grid->GetCellValue(41, 1), QString());
    EXPECT_EQ(grid->GetCellValue(-1, 1), QString());
    EXPECT_EQ(grid->GetRowData(99), 0u);

    grid->SetRowNoFixBackColor(3, QColor(255, 240, 255));
    grid->SetRowNoFixTextColor(3, QColor(0, 0, 255));
    EXPECT_EQ(grid->GetRowNoFixBackColor(3), QColor(255, 240, 255));
    EXPECT_EQ(grid->GetRowNoFixTextColor(3), QColor(0, 0, 255));
    // An invalid QColor stands for "no colour of its own". Setting one on a row that has a colour
    // clears it, as the last two lines of this test check.
    EXPECT_FALSE(grid->GetRowNoFixBackColor(4).isValid());
    grid->SetRowNoFixBackColor(3, QColor());
    EXPECT_FALSE(grid->GetRowNoFixBackColor(3).isValid());
}

TEST_F(GridTest, EmptyingAndRegrowingLeavesNoStaleRows)
{
    // Rows past one storage block, so both the kept and the dropped parts are exercised.
    fill(1500);
    // Row 1200 is given a colour, a sign and an alignment besides its text, since each of them
    // could outlive the row separately.
    grid->SetRowNoFixBackColor(1200, Qt::red);
    grid->SetCellSign(1200, 0, 1);
    grid->SetCellHorAlignment(1200, 2, 2);
    grid->SetRows(grid->GetFixRows());
    EXPECT_EQ(grid->GetRows(), 1);
    EXPECT_EQ(grid->GetCellValue(0, 2), QStringLiteral("H2"));  // header kept
    grid->SetRows(1501);
    // Row 1 directly follows the kept header and row 1500 is the last one; 1023 and 1024 lie on
    // either side of a power of two. All of them must come back blank.
    for (int r : {1, 500, 1023, 1024, 1200, 1500}) {
        EXPECT_EQ(grid->GetCellValue(r, 2), QString()) << r;
        EXPECT_EQ(grid->GetRowData(r), 0u) << r;
    }
    EXPECT_FALSE(grid->GetRowNoFixBackColor(1200).isValid());
    EXPECT_EQ(grid->GetCellSign(1200, 0), 0);
    EXPECT_EQ(grid->GetCellHorAlignment(1200, 2), 0);
}

TEST_F(GridTest, ChangingColumnCountKeepsTheRest)
{
    // The alignment belongs to the column and not to its cells, so it has to survive the change
    // from 5 to 3 columns just as width and text do.
    grid->SetColAlignment(2, 2);
    grid->SetCols(3);
    EXPECT_EQ(grid->GetCellValue(5, 2), QStringLiteral("r5c2"));
    EXPECT_EQ(grid->GetColWidth(2), 80);
    EXPECT_EQ(grid->GetColAlignment(2), 2);
    grid->SetCols(6);
    EXPECT_EQ(grid->GetCellValue(5, 2), QStringLiteral("r5c2"));
    EXPECT_EQ(grid->GetCellValue(5, 3), QString());  // dropped with the column, not resurrected
    EXPECT_EQ(grid->GetCellValue(5, 5), QString());
}

TEST_F(GridTest, AlignmentCellOverridesColumn)
{
    // -1 means the setter is not called. The case {2, 0, 0} shows that an explicit cell alignment
    // of 0 still beats the column, so the grid has to tell a cell set to 0 from one that was never
    // set.
    struct Case { int colAlign; int cellAlign; std::uint8_t expected; };
    const Case cases[] = {{-1, -1, 0}, {1, -1, 1}, {2, -1, 2}, {2, 0, 0}, {-1, 1, 1}, {1, 2, 2}};
    for (const Case& c : cases) {
        // Each case relies on CreateData to drop the alignments of the case before. Without that,
        // {-1, 1, 1} would follow {2, 0, 0} and row 2 would still read the column's 2 instead of
        // 0.
        grid->CreateData();
        grid->SetRows(3);
        grid->SetCols(3);
        if (c.colAlign >= 0)
            grid->SetColAlignment(1, std::uint8_t(c.colAlign));
        if (c.cellAlign >= 0)
            grid->SetCellHorAlignment(0, 1, std::uint8_t(c.cellAlign));
        EXPECT_EQ(grid->GetCellHorAlignment(0, 1), c.expected) << c.colAlign << "/" << c.cellAlign;
        // Row 2 never gets an alignment of its own, so it shows the bare column value and proves
        // that the override stays within one cell.
        EXPECT_EQ(grid->GetCellHorAlignment(2, 1), c.colAlign < 0 ? 0 : c.colAlign);
    }
}

TEST_F(GridTest, ProgrammaticFocusAndRowSelection)
{
    EXPECT_EQ(grid->GetFocusRow(), -1);  // no record until someone picks one
    EXPECT_TRUE(selected().empty());

    grid->SetRowSelect(4);
    // Moving the focus from code must neither collapse the row just selected nor notify. With no
    // focus before, the column becomes 1, the first one after the fixed column.
    grid->SetFocusRow(4);
    EXPECT_EQ(grid->GetFocusRow(), 4);
    EXPECT_EQ(grid->GetFocusCol(), 1);
    EXPECT_EQ(selected(), (std::vector<QPoint>{{1, 4}, {2, 4}, {3, 4}, {4, 4}}));
    EXPECT_TRUE(recorder.events.empty()) << "the caller moved the focus itself";

    // Focusing a row off screen scrolls it into view.
    grid->SetFocusRow(38);
    const QRect cell = grid->CellRect(38, 1);
    EXPECT_TRUE(grid->viewport()->rect().contains(cell)) << cell.y();

    // Emptying the grid takes focus and selection with the rows.
    grid->SetRows(1);
    EXPECT_EQ(grid->GetFocusRow(), -1);
    EXPECT_TRUE(selected().empty());
}

TEST_F(GridTest, ClickMovesFocusAndReportsPreviousCell)
{
    click(3, 2);
    click(5, 1);
    click(5, 1);  // same cell: no move, no notification
    ASSERT_EQ(recorder.events.size(), 2u);
    // The event carries the old cell in a and b, and the focus read during the callback is already
    // the new one. A handler may therefore ask the grid for the current row at once.
    EXPECT_EQ(recorder.events[0], (Event{Event::ChangeSel, -1, -1, {}, 3, 2}));
    EXPECT_EQ(recorder.events[1], (Event{Event::ChangeSel, 3, 2, {}, 5, 1}));
    EXPECT_EQ(selected(), (std::vector<QPoint>{{1, 5}}));

    // Clicks on the header row or past the last column change nothing.
    click(0, 3);
    // The columns end at 20 + 4 * 80 = 340, so x = 400 lies to the right of the last one, at the
    // height of row 5.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(400, centre(5, 1).y()));
    EXPECT_EQ(recorder.events.size(), 2u);
    EXPECT_EQ(grid->GetFocusRow(), 5);
}

TEST_F(GridTest, MouseSelectionShapes)
{
    struct Case {
        const char* name;
        std::vector<std::pair<QPoint, bool>> clicks;  // (row, col), shift held
        std::vector<QPoint> expected;                 // x = column, y = row
    };
    // The cases run one after another on the same grid. Each opens with a click without shift,
    // which drops the selection of the case before and sets a new anchor; the second click spans
    // from that anchor in either direction.
    const std::vector<Case> cases = {
        {"shift-click spans a rectangle", {{{2, 1}, false}, {{4, 3}, true}},
         {{1, 2}, {2, 2}, {3, 2}, {1, 3}, {2, 3}, {3, 3}, {1, 4}, {2, 4}, {3, 4}}},
        {"span upward and left", {{{4, 3}, false}, {{3, 2}, true}}, {{2, 3}, {3, 3}, {2, 4}, {3, 4}}},
        {"fixed column selects the row", {{{6, 0}, false}}, {{1, 6}, {2, 6}, {3, 6}, {4, 6}}},
        {"shift on fixed column selects rows", {{{6, 0}, false}, {{7, 0}, true}},
         {{1, 6}, {2, 6}, {3, 6}, {4, 6}, {1, 7}, {2, 7}, {3, 7}, {4, 7}}},
    };
    for (const Case& c : cases) {
        // In this list x is the row and y the column, matching the argument order of click.
        for (const auto& [cell, shift] : c.clicks)
            click(cell.x(), cell.y(), shift ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_EQ(selected(), c.expected) << c.name;
    }
    EXPECT_EQ(grid->GetFocusRow(), 7);
}

TEST_F(GridTest, DragSelectsRange)
{
    QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, centre(2, 1));
    QTest::mouseMove(grid->viewport(), centre(3, 2));
    QTest::mouseMove(grid->viewport(), centre(4, 2));
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, centre(4, 2));
    EXPECT_EQ(selected(), (std::vector<QPoint>{{1, 2}, {2, 2}, {1, 3}, {2, 3}, {1, 4}, {2, 4}}));
    EXPECT_EQ(grid->GetFocusRow(), 4);
    // The press reports (-1, -1) to (2, 1), the first move (2, 1) to (3, 2) and the second (3, 2)
    // to (4, 2). The release lands on the cell that already has the focus and adds nothing.
    ASSERT_EQ(recorder.events.size(), 3u);
    EXPECT_EQ(recorder.events[2], (Event{Event::ChangeSel, 3, 2, {}, 4, 2}));
}

TEST_F(GridTest, RightButtonMovesFocusThenReportsRelease)
{
    click(8, 3, {}, Qt::RightButton);
    ASSERT_EQ(recorder.events.size(), 2u);
    EXPECT_EQ(recorder.events[0], (Event{Event::ChangeSel, -1, -1, {}, 8, 3}));
    EXPECT_EQ(recorder.events[1].kind, Event::RButtonUp);
    // The point is expected in the grid's own coordinates, not the viewport's, hence the mapTo.
    EXPECT_EQ(recorder.events[1].point, grid->viewport()->mapTo(grid.get(), centre(8, 3)));
    // The focus has moved before the release is reported, so a menu opened from the callback works
    // on the row under the mouse.
    EXPECT_EQ(recorder.events[1].focusRow, 8);

    // Inside the selection the selection stays, so the menu acts on all of it.
    click(2, 1);
    click(4, 4, Qt::ShiftModifier);
    recorder.events.clear();
    click(3, 2, {}, Qt::RightButton);
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(recorder.events[0].kind, Event::RButtonUp);
    // Rows 2 to 4 by columns 1 to 4 make 12 cells. No ChangeSel came either, so the focus is still
    // at (4, 4), which the header check below relies on.
    EXPECT_EQ(selected().size(), 12u);

    // Over the header the release is still reported, the focus does not move.
    recorder.events.clear();
    click(0, 2, {}, Qt::RightButton);
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(recorder.events[0].kind, Event::RButtonUp);
    EXPECT_EQ(grid->GetFocusRow(), 4);
}

TEST_F(GridTest, MenuKeyReportsAtFocusCell)
{
    click(6, 2);
    recorder.events.clear();
    // A keyboard menu event brings no useful position, here two null points, so the grid has to
    // supply the centre of the focus cell itself.
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(), QPoint());
    QApplication::sendEvent(grid.get(), &menuKey);
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(recorder.events[0].kind, Event::RButtonUp);
    EXPECT_EQ(recorder.events[0].point, grid->viewport()->mapTo(grid.get(), centre(6, 2)));
}

TEST_F(GridTest, DoubleClickReportsCell)
{
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, centre(6, 2));
    ASSERT_FALSE(recorder.events.empty());
    // Only the last event is compared, because the click that begins a double click moves the
    // focus and reports that first. The assertion above is needed since back() on an empty vector
    // is undefined.
    EXPECT_EQ(recorder.events.back(), (Event{Event::DblClk, 6, 2, {}, 6, 2}));
}

TEST_F(GridTest, KeyboardNavigation)
{
    // Whole rows that fit below the header. With a viewport 280 high and rows of 20 this would be
    // (280 - 20) / 20 = 13, so from row 10 Page Down goes to 23 and Page Up stops at 1.
    const int page = (grid->viewport()->height() - grid->RowHeight()) / grid->RowHeight();
    struct Case { Qt::Key key; Qt::KeyboardModifiers mods; int row, col; };
    const Case cases[] = {
        {Qt::Key_Down, {}, 11, 2},          {Qt::Key_Up, {}, 9, 2},
        {Qt::Key_Left, {}, 10, 1},          {Qt::Key_Right, {}, 10, 3},
        {Qt::Key_Home, {}, 10, 1},          {Qt::Key_End, {}, 10, 4},
        {Qt::Key_Home, Qt::ControlModifier, 1, 1}, {Qt::Key_End, Qt::ControlModifier, 40, 4},
        {Qt::Key_PageDown, {}, 10 + page, 2}, {Qt::Key_PageUp, {}, std::max(1, 10 - page), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key 0x" << std::hex << int(c.key) << " modifiers 0x" << int(c.mods));
        // Ctrl+End leaves the view at the bottom, where row 10 is outside the viewport and could
        // not be clicked for the next case.
        grid->verticalScrollBar()->setValue(0);
        click(10, 2);
        recorder.events.clear();
        QTest::keyClick(grid.get(), c.key, c.mods);
        EXPECT_EQ(grid->GetFocusRow(), c.row) << QTest::toString(c.key);
        EXPECT_EQ(grid->GetFocusCol(), c.col) << QTest::toString(c.key);
        EXPECT_EQ(recorder.events.size(), 1u) << QTest::toString(c.key);
        // EXPECT_EQ does not stop the test, so the first element is read only if there is one.
        if (!recorder.events.empty()) {
            EXPECT_EQ(recorder.events[0].a, 10);
            EXPECT_EQ(recorder.events[0].b, 2);
        }
        EXPECT_EQ(selected(), (std::vector<QPoint>{{c.col, c.row}}));
        EXPECT_TRUE(grid->viewport()->rect().contains(grid->CellRect(c.row, c.col)));
    }

    // At the edges the focus stays put and nobody is told.
    click(1, 1);
    recorder.events.clear();
    // Row 0 and column 0 are fixed, which makes (1, 1) the corner for the keys: neither Up nor
    // Left may enter the fixed cells.
    QTest::keyClick(grid.get(), Qt::Key_Up);
    QTest::keyClick(grid.get(), Qt::Key_Left);
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_EQ(grid->GetFocusRow(), 1);
}

TEST_F(GridTest, ShiftKeysExtendSelection)
{
    click(3, 2);
    QTest::keyClick(grid.get(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(grid.get(), Qt::Key_Down, Qt::ShiftModifier);
    // The focus went (3, 2), (4, 2), (5, 2), (5, 3) while the anchor stayed at (3, 2), which gives
    // rows 3 to 5 by columns 2 to 3.
    QTest::keyClick(grid.get(), Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(selected(), (std::vector<QPoint>{{2, 3}, {3, 3}, {2, 4}, {3, 4}, {2, 5}, {3, 5}}));
    EXPECT_EQ(grid->GetFocusRow(), 5);
    QTest::keyClick(grid.get(), Qt::Key_Down);  // a plain move collapses the range
    EXPECT_EQ(selected(), (std::vector<QPoint>{{3, 6}}));

    // Keys start at the first data cell when nothing has focus yet.
    grid->SetFocusRow(-1);
    QTest::keyClick(grid.get(), Qt::Key_Down);
    EXPECT_EQ(grid->GetFocusRow(), 1);
    EXPECT_EQ(grid->GetFocusCol(), 1);
}

TEST_F(GridTest, DraggingHeaderSeparatorResizesColumn)
{
    const QRect head = grid->CellRect(0, 2);
    // QRect::right() is the last pixel inside the rectangle, so one more lands on the boundary
    // between columns 2 and 3.
    const QPoint edge(head.right() + 1, head.center().y());
    QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, edge);
    QTest::mouseMove(grid->viewport(), edge + QPoint(30, 0));
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, edge + QPoint(30, 0));
    // The width follows the mouse distance: 80 + 30 = 110.
    EXPECT_EQ(grid->GetColWidth(2), 110);
    EXPECT_EQ(grid->CellRect(5, 3).left(), head.left() + 110);
    EXPECT_TRUE(recorder.events.empty()) << "resizing is not a selection";

    // Dragging far left stops at a sliver that can still be grabbed again.
    const QPoint edge2(grid->CellRect(0, 2).right() + 1, head.center().y());
    QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, edge2);
    QTest::mouseMove(grid->viewport(), edge2 - QPoint(300, 0));
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, edge2 - QPoint(300, 0));
    EXPECT_EQ(grid->GetColWidth(2), 4);

    grid->SetAllowAdjustColWidth(false);
    const QPoint edge3(grid->CellRect(0, 3).right() + 1, head.center().y());
    QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, edge3);
    QTest::mouseMove(grid->viewport(), edge3 + QPoint(30, 0));
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, edge3 + QPoint(30, 0));
    EXPECT_EQ(grid->GetColWidth(3), 80);
}

TEST_F(GridTest, PaintsRowColoursSelectionAndMark)
{
    const QColor lent(255, 240, 255);
    grid->SetRowNoFixBackColor(2, lent);
    grid->SetRowNoFixBackColor(3, lent);
    grid->SetCellSign(2, 0, 1);
    // Row 3 now has both a colour of its own and the selection; the highlight has to win over the
    // row colour.
    grid->SetRowSelect(3);
    grid->ReDraw();
    QImage img = grid->grab().toImage();

    const QRect c22 = grid->CellRect(2, 2);
    // The sample lies two pixels in from the corner, so a line drawn along the cell's edge is not
    // picked up.
    EXPECT_EQ(pixel(img, c22.topLeft() + QPoint(2, 2)), lent);
    EXPECT_EQ(pixel(img, grid->CellRect(3, 2).topLeft() + QPoint(2, 2)),
              grid->palette().color(QPalette::Inactive, QPalette::Highlight));
    EXPECT_EQ(pixel(img, grid->CellRect(4, 2).topLeft() + QPoint(2, 2)), grid->palette().color(QPalette::Base));

    // The mark darkens the middle of the fixed cell; the unmarked cell keeps the button face.
    const QColor face = grid->palette().color(QPalette::Button);
    const QColor marked = pixel(img, grid->CellRect(2, 0).center());
    // Lightness runs from 0 to 255; the margin of 60 keeps a slight shade of the button face from
    // passing as a mark.
    EXPECT_LT(marked.lightness(), face.lightness() - 60);
    EXPECT_EQ(pixel(img, grid->CellRect(5, 0).center()), face);

    grid->RemoveCellSign(2, 0);
    grid->ReDraw();
    // The image is a snapshot, so the cell has to be grabbed again to see the mark gone.
    img = grid->grab().toImage();
    EXPECT_EQ(pixel(img, grid->CellRect(2, 0).center()), face);
}

TEST_F(GridTest, WheelScrollsRowsAndHeaderStays)
{
    const QPoint at = centre(5, 2);
    // An angle delta of -120 is one notch of an ordinary wheel, turned so that the view moves
    // down.
    QWheelEvent wheel(at, grid->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid->viewport(), &wheel);
    const int top = grid->verticalScrollBar()->value();
    EXPECT_GT(top, 0);
    EXPECT_EQ(grid->CellRect(0, 1).top(), 0);  // the header does not scroll
    // The scroll bar counts rows, not pixels: with a value of 3, row 4 would be the first one
    // below the header.
    EXPECT_EQ(grid->CellRect(1 + top, 1).top(), grid->RowHeight());
    // The cell under the mouse is found after scrolling.
    click(1 + top, 2);
    EXPECT_EQ(grid->GetFocusRow(), 1 + top);
}

TEST_F(GridTest, MillionRowsScrollToTheEnd)
{
    // One header row and a million data rows, so the last valid index is 1,000,000.
    grid->SetRows(1'000'001);
    grid->SetCellValue(1'000'000, 4, QStringLiteral("last"));
    grid->ReDraw();
    click(2, 2);
    QTest::keyClick(grid.get(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(grid->GetFocusRow(), 1'000'000);
    EXPECT_EQ(grid->verticalScrollBar()->value(), grid->verticalScrollBar()->maximum());
    EXPECT_TRUE(grid->viewport()->rect().contains(grid->CellRect(1'000'000, 4)));
    EXPECT_EQ(grid->GetCellValue(1'000'000, 4), QStringLiteral("last"));
    QTest::keyClick(grid.get(), Qt::Key_PageUp);
    EXPECT_LT(grid->GetFocusRow(), 1'000'000);
    EXPECT_FALSE(grid->grab().isNull());
}

}  // namespace

// A cut amount must not read as a smaller one: it shows "###" as spreadsheets do; other cut
// text is elided. Whatever is cut shows whole as a tooltip; text that fits has none.
TEST_F(GridTest, CutCellsShowMarksAndTooltips)
{
    // Column 2 gets alignment 2 and column 3 keeps the default. At the same width of 40 the first
    // shows marks and the second ends in an ellipsis.
    grid->SetColAlignment(2, 2);
    grid->SetCellValue(1, 2, QStringLiteral("¥16,211.27"));
    grid->SetCellValue(1, 3, QStringLiteral("一个很长很长很长很长的备注"));
    grid->SetCellValue(1, 4, QStringLiteral("短"));
    grid->SetColWidth(2, 40);
    grid->SetColWidth(3, 40);
    grid->ReDraw();

    const QString amount = grid->ShownText(1, 2);
    EXPECT_FALSE(amount.isEmpty());
    // The number of marks is left open by comparing with a string of the same length. The check
    // above is needed because an empty text would pass this one.
    EXPECT_EQ(amount, QString(amount.size(), QLatin1Char('#')));
    EXPECT_TRUE(grid->ShownText(1, 3).endsWith(QChar(0x2026)));
    EXPECT_EQ(grid->ShownText(1, 4), QStringLiteral("短"));
    grid->SetColWidth(2, 200);
    grid->ReDraw();
    EXPECT_EQ(grid->ShownText(1, 2), QStringLiteral("¥16,211.27"));
    grid->SetColWidth(2, 40);
    grid->ReDraw();

    struct Case {
        int col;
        QString tip;
    } cases[] = {{2, QStringLiteral("¥16,211.27")}, {3, QStringLiteral("一个很长很长很长很长的备注")}, {4, QString()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.col);
        QToolTip::hideText();
        // A tooltip may take a moment to disappear, and one left from the previous case would be
        // mistaken for the answer to this event.
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000));
        const QPoint at = centre(1, c.col);
        QHelpEvent help(QEvent::ToolTip, at, grid->viewport()->mapToGlobal(at));
        QApplication::sendEvent(grid->viewport(), &help);
        // No visible tooltip counts as empty text, which is what the fitting cell in column 4 must
        // give.
        EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text() : QString(), c.tip);
    }
    // The tooltip is shared by the whole application, so it is hidden before another test runs.
    QToolTip::hideText();
}
