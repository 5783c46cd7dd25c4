/*
 * Lets a grid be previewed, printed or exported to PDF, with the page layout done once and shared
 * by the screen and the output. PrintGrid either answers a responder with a PDF directly or opens
 * the preview dialog; RenderGrid paints to a printer it is given, with no dialog. The dialog owns
 * one GridPages, and the page view paints from that same object and from the caller's printer.
 * Measure has to come before Paginate, and Paginate before anything that asks for a page count or
 * paints. After the paper changes, the breaks are made again first and then the view is laid out
 * again.
 */
#include "FileDialogs.h"
#include "PrintDlg_Pr.h"

#include "GridPages.h"
#include "KestrinGrid.h"
#include "PrintJob.h"
#include "UserPrompt.h"
#include "WorkProgress.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QDir>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QAbstractScrollArea>
#include <QSpinBox>
#include <QStandardPaths>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// More pages than this are announced and asked about; the answer that goes on is the default,
// since nothing is lost either way.
bool confirmPages(QWidget* parent, int pages)
{
    // A count equal to the limit still passes without a question; the first one asked about is
    // kAskAbovePages + 1.
    if (pages <= CPrintDlg_Pr::kAskAbovePages)
        return true;
    return PVMessageBox(parent, QStringLiteral("这份列表共 %1 页，是否继续？").arg(pages), MsgIcon::Question,
                        MsgButtons::YesNo, MsgDefault::First, QStringLiteral("打印")) == IDYES;
}

QString layoutText() { return QStringLiteral("正在排版……"); }

// ---- The view of the pages --------------------------------------------------------------------

// Pages one under another, each painted from the layout when it is in view; nothing is kept.
class PageView : public QAbstractScrollArea {
public:
    // Both references are kept, not copied, so a change made to the printer or the layout
    // elsewhere shows here after Relayout().
    PageView(QPrinter& printer, papyr::GridPages& pages, QWidget* parent)
        : QAbstractScrollArea(parent), m_printer(printer), m_pages(pages)
    {
        setObjectName(QStringLiteral("PrintPreviewPages"));
        viewport()->setBackgroundRole(QPalette::Dark);
        viewport()->setAutoFillBackground(true);
        verticalScrollBar()->setSingleStep(20);
        horizontalScrollBar()->setSingleStep(20);
    }

    // Width and Page are worked out again on each resize; None keeps the zoom the user chose.
    enum class Fit { Width, Page, None };

    void SetFit(Fit fit)
    {
        m_fit = fit;
        Relayout();
    }
    void Zoom(double factor)
    {
        // The zoom stays between 10 % and 800 %. Zooming by hand also ends the fit mode, otherwise
        // applyFit() would overwrite the new factor at once.
        m_zoom = std::clamp(m_zoom * factor, 0.1, 8.0);
        m_fit = Fit::None;
        Relayout();
    }
    double ZoomFactor() const { return m_zoom; }

    // After a change of the paper or of the page breaks.
    void Relayout()
    {
        const int keep = CurrentPage();
        // The order matters: the fit sets m_zoom, the scroll ranges are computed from the page
        // height that follows from it, and the jump comes last because a scroll bar clamps its
        // value to its range.
        applyFit();
        updateScrollBars();
        GoToPage(keep);
        viewport()->update();
    }

    int CurrentPage() const
    {
        // The next page becomes current once about two thirds of this one are scrolled away. With
        // pages 1000 high the step is 1012; at scroll position 700, y is 700 + 337 = 1037, and
        // 1037 / 1012 + 1 gives page 2.
        const int step = pageHeight() + kGap;
        const int y = verticalScrollBar()->value() + step / 3;
        return std::clamp(y / std::max(1, step) + 1, 1, m_pages.Pages());
    }
    void GoToPage(int page)
    {
        // Any number may be passed; 0 ends up at the first page and too large a one at the last.
        page = std::clamp(page, 1, m_pages.Pages());
        // Leaves the sheet's top edge kGap below the top of the viewport, unless the scroll range
        // ends earlier.
        verticalScrollBar()->setValue((page - 1) * (pageHeight() + kGap));
        viewport()->update();
    }
    long long Painted() const { return m_painted; }

    // Empty until the dialog sets it, hence the test before the call in scrollContentsBy().
    std::function<void()> onScrolled;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(viewport());
        const int w = pageWidth(), h = pageHeight();
        // A sheet narrower than the viewport is centred; a wider one starts at the gap and moves
        // with the horizontal scroll bar.
        const int x0 = std::max(kGap, (viewport()->width() - w) / 2) - horizontalScrollBar()->value();
        const int top = verticalScrollBar()->value();
        // Index from 0 of the first sheet that can be in view. With sheets 1000 high and top at
        // 2100, (2100 - 12) / 1012 gives 2, the third page; its top edge is then 64 pixels above
        // the viewport.
        const int first = std::max(0, (top - kGap) / (h + kGap));
        const QRectF paper = m_printer.paperRect(QPrinter::DevicePixel);
        const QRectF page = m_printer.pageRect(QPrinter::DevicePixel);
        // View pixels per printer pixel. Paper 5000 printer pixels wide shown 500 wide gives 0.1;
        // with a Scale() of 5, one layout unit then covers half a view pixel.
        const double toView = w / std::max(1.0, paper.width());
        for (int i = first; i < m_pages.Pages(); ++i) {
            const int y = kGap + i * (h + kGap) - top;
            if (y > viewport()->height())
                break;
            const QRect sheet(x0, y, w, h);
            p.fillRect(sheet.translated(3, 3), QColor(0, 0, 0, 80));
            p.fillRect(sheet, Qt::white);
            // The clip and the transform belong to one sheet; without the restore below, the next
            // sheet's shadow and background would be drawn inside them.
            p.save();
            p.setClipRect(sheet);
            // The layout starts at the printable area, not at the paper's edge, so the margins are
            // added here in view pixels.
            p.translate(x0 + (page.left() - paper.left()) * toView, y + (page.top() - paper.top()) * toView);
            p.scale(toView * m_pages.Scale(), toView * m_pages.Scale());
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::TextAntialiasing);
            m_pages.PaintPage(p, i + 1);
            p.restore();
            // Counts paintings, not distinct pages: a page painted again after a scroll counts
            // again.
            ++m_painted;
        }
    }
    void resizeEvent(QResizeEvent*) override
    {
        if (m_fit != Fit::None)
            Relayout();
        else
            updateScrollBars();
    }
    void scrollContentsBy(int, int) override
    {
        // Nothing is shifted on the screen; the whole viewport is painted anew at the new offset.
        viewport()->update();
        if (onScrolled)
            onScrolled();
    }
    void wheelEvent(QWheelEvent* e) override
    {
        if (e->modifiers() & Qt::ControlModifier) {
            // The two factors are reciprocal, 1.25 * 0.8 = 1, so one step in and one step out come
            // back to the same zoom.
            Zoom(e->angleDelta().y() > 0 ? 1.25 : 0.8);
            return;
        }
        QAbstractScrollArea::wheelEvent(e);
    }

private:
    static constexpr int kGap = 12;

    // Paper size at 100 % is its real size on this screen.
    QSizeF paperAtOne() const
    {
        // A page 8.27 inches wide on a screen of 96 dpi comes to about 794 pixels.
        const QRectF paper = m_printer.paperRect(QPrinter::Inch);
        return QSizeF(paper.width() * logicalDpiX(), paper.height() * logicalDpiY());
    }
    int pageWidth() const { return std::max(1, int(std::lround(paperAtOne().width() * m_zoom))); }
    int pageHeight() const { return std::max(1, int(std::lround(paperAtOne().height() * m_zoom))); }

    void applyFit()
    {
        const QSizeF one = paperAtOne();
        if (one.isEmpty())
            return;
        // One gap is left free on each side. A viewport 884 wide leaves 860, so a page 794 wide is
        // fitted at a zoom of about 1.08.
        const QSize room = viewport()->size() - QSize(2 * kGap, 2 * kGap);
        if (m_fit == Fit::Width)
            m_zoom = std::max(0.1, room.width() / one.width());
        else if (m_fit == Fit::Page)
            m_zoom = std::max(0.1, std::min(room.width() / one.width(), room.height() / one.height()));
    }
    void updateScrollBars()
    {
        // A gap above each sheet and one below the last: three pages 1000 high need 12 + 3 * 1012
        // = 3048. In a viewport 700 high the scroll range is then 0 to 2348.
        const int total = kGap + m_pages.Pages() * (pageHeight() + kGap);
        verticalScrollBar()->setPageStep(viewport()->height());
        verticalScrollBar()->setRange(0, std::max(0, total - viewport()->height()));
        horizontalScrollBar()->setPageStep(viewport()->width());
        horizontalScrollBar()->setRange(0, std::max(0, pageWidth() + 2 * kGap - viewport()->width()));
    }

    QPrinter& m_printer;
    papyr::GridPages& m_pages;
    Fit m_fit = Fit::Width;
    double m_zoom = 1.0;
    long long m_painted = 0;
};

}  // namespace

// ---- Preview dialog ---------------------------------------------------------------------------

struct CPrintPreview_Pr::Impl {
    // Borrowed from the caller and used by the view and the toolbar actions, so it has to outlive
    // the dialog.
    QPrinter* printer;
    papyr::GridPages pages;
    PageView* view = nullptr;
    QSpinBox* pageBox = nullptr;
    QLabel* pageCount = nullptr;
    bool prepared = false;

    Impl(QPrinter* p, CKestrinGrid* grid, const QString& title, const QString& subTitle, const QStringList& totals,
         const PrintLeadPainter& lead)
        : printer(p), pages(grid, title, subTitle, totals, lead)
    {
    }
};

// Only builds the widgets; nothing is measured yet, so Prepare() has to succeed before the dialog
// is run.
CPrintPreview_Pr::CPrintPreview_Pr(QPrinter* printer, CKestrinGrid* grid, const QString& title,
                                   const QString& subTitle, const QStringList& totals, QWidget* parent,
                                   const PrintLeadPainter& lead)
    : QDialog(parent), d(std::make_unique<Impl>(printer, grid, title, subTitle, totals, lead))
{
    setObjectName(QStringLiteral("PrintPreviewDialog"));
    setWindowTitle(QStringLiteral("打印预览 - %1").arg(title));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QToolBar(this);
    layout->addWidget(bar);
    d->view = new PageView(*printer, d->pages, this);
    layout->addWidget(d->view, 1);

    // Each action gets an object name by which it can be found; an empty key sequence leaves it
    // without a shortcut.
    auto add = [&](const QString& text, const QString& name, QKeySequence key, auto&& slot) {
        QAction* a = bar->addAction(text);
        a->setObjectName(name);
        if (!key.isEmpty())
            a->setShortcut(key);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    add(QStringLiteral("打印…"), QStringLiteral("previewPrint"), QKeySequence::Print, [this] { Print(); });
    add(QStringLiteral("页面设置…"), QStringLiteral("previewPageSetup"), QKeySequence(), [this] {
        QPageSetupDialog dlg(d->printer, this);
        if (dlg.exec() != QDialog::Accepted)
            return;
        // New paper or margins move only the page breaks; the column widths hang on the
        // resolution, so they aren't measured again.
        d->pages.Paginate(*d->printer);
        d->pageBox->setMaximum(d->pages.Pages());
        d->pageCount->setText(QStringLiteral(" / 共 %1 页 ").arg(d->pages.Pages()));
        d->view->Relayout();
    });
    add(QStringLiteral("导出 PDF…"), QStringLiteral("previewPdf"), QKeySequence(), [this] { ExportPdf(); });
    bar->addSeparator();
    add(QStringLiteral("适合宽度"), QStringLiteral("previewFitWidth"), QKeySequence(),
        [this] { d->view->SetFit(PageView::Fit::Width); });
    add(QStringLiteral("整页"), QStringLiteral("previewFitPage"), QKeySequence(),
        [this] { d->view->SetFit(PageView::Fit::Page); });
    add(QStringLiteral("放大"), QStringLiteral("previewZoomIn"), QKeySequence::ZoomIn, [this] { d->view->Zoom(1.25); });
    add(QStringLiteral("缩小"), QStringLiteral("previewZoomOut"), QKeySequence::ZoomOut, [this] { d->view->Zoom(0.8); });
    bar->addSeparator();
    add(QStringLiteral("首页"), QStringLiteral("previewFirst"), QKeySequence(Qt::CTRL | Qt::Key_Home),
        [this] { GoToPage(1); });
    // Going before the first page or past the last needs no test here, since PageView::GoToPage()
    // clamps the number.
    add(QStringLiteral("上一页"), QStringLiteral("previewPrevious"), QKeySequence(Qt::Key_PageUp),
        [this] { GoToPage(CurrentPage() - 1); });
    d->pageBox = new QSpinBox(bar);
    d->pageBox->setObjectName(QStringLiteral("previewPageNumber"));
    // A placeholder range; Prepare() raises the maximum once the pages are counted.
    d->pageBox->setRange(1, 1);
    // Typing 12 thus jumps once, when the entry is finished, and not to page 1 on the way.
    d->pageBox->setKeyboardTracking(false);
    bar->addWidget(d->pageBox);
    d->pageCount = new QLabel(bar);
    bar->addWidget(d->pageCount);
    add(QStringLiteral("下一页"), QStringLiteral("previewNext"), QKeySequence(Qt::Key_PageDown),
        [this] { GoToPage(CurrentPage() + 1); });
    add(QStringLiteral("末页"), QStringLiteral("previewLast"), QKeySequence(Qt::CTRL | Qt::Key_End),
        [this] { GoToPage(PageCount()); });
    bar->addSeparator();
    add(QStringLiteral("关闭"), QStringLiteral("previewClose"), QKeySequence(), [this] { reject(); });

    connect(d->pageBox, &QSpinBox::valueChanged, this, [this](int page) {
        // Entering the number of the page already current leaves the scroll position as it is.
        if (page != CurrentPage())
            d->view->GoToPage(page);
    });
    d->view->onScrolled = [this] {
        // The box only follows the view here; without the block, setting it would run the
        // valueChanged handler above.
        const QSignalBlocker block(d->pageBox);
        d->pageBox->setValue(CurrentPage());
    };
    resize(900, 700);
}

CPrintPreview_Pr::~CPrintPreview_Pr() = default;

// Returns false when the measuring was cancelled; the page box and the count then keep their
// initial state and the dialog shouldn't be shown.
bool CPrintPreview_Pr::Prepare()
{
    WorkProgress progress(parentWidget(), layoutText(), 1);
    if (!d->pages.Measure(*d->printer, &progress))
        return false;
    d->pages.Paginate(*d->printer);
    d->pageBox->setMaximum(d->pages.Pages());
    d->pageCount->setText(QStringLiteral(" / 共 %1 页 ").arg(d->pages.Pages()));
    d->view->Relayout();
    d->prepared = true;
    return true;
}

int CPrintPreview_Pr::PageCount() const { return d->pages.Pages(); }
int CPrintPreview_Pr::CurrentPage() const { return d->view->CurrentPage(); }
void CPrintPreview_Pr::GoToPage(int page)
{
    d->view->GoToPage(page);
    const QSignalBlocker block(d->pageBox);
    // Reads the page back rather than repeating the argument, which may have been clamped. It is
    // also needed when the scroll position didn't change, as onScrolled isn't called then.
    d->pageBox->setValue(CurrentPage());
}
long long CPrintPreview_Pr::PagesPainted() const { return d->view->Painted(); }

void CPrintPreview_Pr::Print()
{
    QPrintDialog dlg(d->printer, this);
    dlg.setWindowTitle(QStringLiteral("打印"));
    dlg.setMinMax(1, d->pages.Pages());
    dlg.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dlg.setOption(QAbstractPrintDialog::PrintToFile, true);
    if (dlg.exec() != QDialog::Accepted)
        return;
    // The dialog may have changed the paper or the resolution.
    d->pages.Measure(*d->printer, nullptr);
    // Has to follow the measuring, and come before the job, which paints by these page breaks.
    d->pages.Paginate(*d->printer);
    QString error;
    // A cancelled job is passed over in silence; only a failure gets a message.
    if (papyr::PrintJob(*d->printer, d->pages, this, &error) == papyr::JobResult::Failed)
        PVMessageBox(this, QStringLiteral("打印没有完成：\n%1").arg(error), MsgIcon::Stop);
    // The dialog changed the very printer the view paints from, so the view is laid out again
    // whatever became of the job.
    d->view->Relayout();
}

void CPrintPreview_Pr::ExportPdf()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (dir.isEmpty())
        dir = QDir::homePath();
    QString path = AskSaveFileName(this, QStringLiteral("导出 PDF"),
                                                QDir(dir).filePath(d->printer->docName() + QStringLiteral(".pdf")),
                                                QStringLiteral("PDF 文件 (*.pdf)"));
    if (path.isEmpty())
        return;
    // "list" becomes "list.pdf"; a name that already has a suffix is left alone.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".pdf");
    QString error;
    // The preview's printer only lends its settings here; it isn't switched to PDF output itself.
    if (papyr::PrintToPdf(*d->printer, path, d->pages, this, &error) == papyr::JobResult::Failed)
        PVMessageBox(this, QStringLiteral("无法打印到文件“%1”：\n%2").arg(QDir::toNativeSeparators(path), error),
                     MsgIcon::Stop);
}

// ---- CPrintDlg_Pr -----------------------------------------------------------------------------

int CPrintDlg_Pr::RenderGrid(QPrinter* printer, CKestrinGrid* grid, const QString& title, const QString& subTitle,
                             const QStringList& totals, WorkProgress* progress, const PrintLeadPainter& lead)
{
    // The result 0 covers missing arguments, a cancelled measuring and a printer that couldn't be
    // opened; the caller can't tell them apart.
    if (!printer || !grid)
        return 0;
    papyr::GridPages pages(grid, title, subTitle, totals, lead);
    if (!pages.Measure(*printer, progress))
        return 0;
    pages.Paginate(*printer);
    return papyr::RenderPages(*printer, pages, progress);
}

void CPrintDlg_Pr::PrintGrid(CKestrinGrid* grid, const QString& title, const QString& subTitle, QWidget* parent,
                             const QStringList& totals, const PrintLeadPainter& lead)
{
    if (!grid)
        return;

    UserQuestion q;
    q.kind = QStringLiteral("print");
    q.text = title;
    q.caption = QStringLiteral("打印");
    q.fields = {{QStringLiteral("title"), title}, {QStringLiteral("subTitle"), subTitle}};
    UserAnswer answer;
    // An answered question carries the target path, and the grid goes straight to that PDF with no
    // preview.
    if (AskResponder(q, answer)) {
        const QString path = answer.fields.value(QStringLiteral("path")).toString();
        if (answer.result != IDOK || path.isEmpty())
            return;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setDocName(title);
        papyr::GridPages pages(grid, title, subTitle, totals, lead);
        {
            // The inner block ends this progress before the page question is asked and before
            // PrintToPdf() starts its own.
            WorkProgress progress(parent, layoutText(), 1);
            if (!pages.Measure(printer, &progress))
                return;
        }
        pages.Paginate(printer);
        if (!confirmPages(parent, pages.Pages()))
            return;
        QString error;
        if (papyr::PrintToPdf(printer, path, pages, parent, &error) == papyr::JobResult::Failed)
            PVMessageBox(parent, QStringLiteral("无法打印到文件“%1”：\n%2").arg(path, error), MsgIcon::Stop);
        return;
    }

    if (!CanShowWindows())
        return;  // no screen and nobody to answer: there is no one to print for
    // Declared before the preview, so that it is destroyed after the dialog that points to it.
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(title);
    CPrintPreview_Pr preview(&printer, grid, title, subTitle, totals, parent, lead);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ready = preview.Prepare();
    // Restored before the question about the page count, which would otherwise appear under a wait
    // cursor.
    QApplication::restoreOverrideCursor();
    if (!ready || !confirmPages(parent, preview.PageCount()))
        return;
    preview.exec();
}
