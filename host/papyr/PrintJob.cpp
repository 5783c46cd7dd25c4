/*
 * Paints a finished page layout into a file and then puts that file where it belongs. RenderPages
 * is the one painting loop; PrintToPdf and PrintJob each give it a printer that writes to a
 * temporary file. PrintToPdf renames the result over the target, while PrintJob hands it to the
 * CUPS queue, or passes on to PrintToPdf when the printer names a file. Both ask the progress
 * about a cancel before they look at the page count, because a cancelled run also returns 0. The
 * pages must have been measured and paginated beforehand.
 */
#include "PrintJob.h"

#include "GridPages.h"
#include "WorkProgress.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPrintEngine>
#include <QPrinter>
#include <QTemporaryFile>

#include <cups/cups.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace papyr {

namespace {

QString printingText(const QString& title) { return QStringLiteral("正在打印“%1”……").arg(title); }

// Qt's key for the options its print dialog collects for the print queue.
constexpr auto kCupsOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);

}  // namespace

int RenderPages(QPrinter& printer, const GridPages& pages, WorkProgress* progress)
{
    int from = 1, to = pages.Pages();
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        // Both ends are held to the pages there are: 8 to 20 of 10 pages paints 8 to 10. A last
        // page of 0 means up to the end.
        from = std::min(printer.fromPage(), pages.Pages());
        to = std::min(pages.Pages(), printer.toPage() > 0 ? printer.toPage() : pages.Pages());
    }
    QPainter p;
    if (!p.begin(&printer))
        return 0;
    // Set once for the whole run, since the same painter stays active across the pages;
    // PaintPage() can then work in layout units.
    p.scale(pages.Scale(), pages.Scale());
    if (progress)
        progress->SetStage(printingText(pages.Title()), to - from + 1);
    int painted = 0;
    for (int page = from; page <= to; ++page) {
        if (progress && !progress->Step(painted)) {
            // Pages already painted don't count after a cancel; the caller sees 0.
            painted = 0;
            break;
        }
        // begin() has already opened the first page, so a new one is asked for only from the
        // second on.
        if (painted > 0 && !printer.newPage())
            break;
        pages.PaintPage(p, page);
        ++painted;
    }
    // Finishes the document; the callers rename or send the file as soon as this function returns.
    p.end();
    return painted;
}

JobResult PrintToPdf(QPrinter& settings, const QString& path, const GridPages& pages, QWidget* parent,
                     QString* error)
{
    const QFileInfo target(path);
    // Tested before any painting, as the rename onto a folder would fail only at the very end.
    if (target.isDir()) {
        *error = QStringLiteral("“%1”是一个文件夹。").arg(QDir::toNativeSeparators(path));
        return JobResult::Failed;
    }
    // Beside the target, so that the rename is one step; the engine itself only ever says "failed".
    QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX.pdf"));
    // Opening creates the file and fills in the XXXXXX, for "list.pdf" something like
    // ".list.pdf.a1B2c3.pdf". A folder that can't be written to is noticed here, with the system's
    // reason.
    if (!temp.open()) {
        *error = temp.errorString();
        return JobResult::Failed;
    }
    // Only the handle is given up, so that the printer can write by name; the file is still
    // removed with `temp`.
    temp.close();
    // A printer of its own, so that the caller's keeps its output format and file name.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageLayout(settings.pageLayout());
    printer.setResolution(settings.resolution());
    printer.setDocName(settings.docName());
    printer.setColorMode(settings.colorMode());
    printer.setPrintRange(settings.printRange());
    printer.setFromTo(settings.fromPage(), settings.toPage());
    printer.setOutputFileName(temp.fileName());
    WorkProgress progress(parent, printingText(pages.Title()), pages.Pages());
    const int painted = RenderPages(printer, pages, &progress);
    if (progress.Cancelled())
        return JobResult::Cancelled;  // the temporary file goes with `temp`
    if (painted == 0) {
        *error = QStringLiteral("无法写入 PDF 文件。");
        return JobResult::Failed;
    }
    // A temporary file is readable by its owner alone. The PDF takes over the rights of the file
    // it replaces, or gets the usual ones of a new document.
    const QFile::Permissions perms =
        QFileInfo::exists(path) ? QFile::permissions(path)
                                : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser
                                      | QFile::ReadGroup | QFile::ReadOther;
    QFile::setPermissions(temp.fileName(), perms);
    // Replaces an existing target in one step; up to here the old file is untouched, and a failure
    // leaves it so.
    if (::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(path).constData()) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return JobResult::Failed;
    }
    temp.setAutoRemove(false);
    return JobResult::Done;
}

// The pages go to a file of our own first and reach the queue only when all are painted: Qt's
// own engine would hand a half-painted job to the queue when the painting is stopped.
JobResult PrintJob(QPrinter& printer, const GridPages& pages, QWidget* parent, QString* error)
{
    if (printer.outputFormat() == QPrinter::PdfFormat || !printer.outputFileName().isEmpty()) {
        const QString path = printer.outputFileName();
        if (path.isEmpty()) {
            *error = QStringLiteral("没有指定文件名。");
            return JobResult::Failed;
        }
        return PrintToPdf(printer, path, pages, parent, error);
    }
    const QString queue = printer.printerName();
    if (queue.isEmpty()) {
        *error = QStringLiteral("没有选择打印机。");
        return JobResult::Failed;
    }
    QTemporaryFile spool(QDir::tempPath() + QStringLiteral("/pvprint-XXXXXX"));
    if (!spool.open()) {
        *error = spool.errorString();
        return JobResult::Failed;
    }
    spool.close();
    // A name without ".pdf" keeps the printer's own engine (its margins and colour), writing there.
    printer.setOutputFileName(spool.fileName());
    WorkProgress progress(parent, printingText(pages.Title()), pages.Pages());
    const int painted = RenderPages(printer, pages, &progress);
    // Reset before any of the returns below; otherwise the next job on this printer would take the
    // file branch at the top.
    printer.setOutputFileName(QString());
    if (progress.Cancelled())
        return JobResult::Cancelled;
    if (painted == 0) {
        *error = QStringLiteral("无法打开打印机“%1”。").arg(queue);
        return JobResult::Failed;
    }

    // The options Qt's engine would send with the job.
    std::vector<std::pair<QByteArray, QByteArray>> options;
    options.emplace_back("media", printer.pageLayout().pageSize().key().toLocal8Bit());
    // The spool file holds each page once; making the copies is left to the queue.
    if (printer.copyCount() > 1) {
        options.emplace_back("copies", QByteArray::number(printer.copyCount()));
        if (printer.collateCopies())
            options.emplace_back("Collate", "True");
    }
    const bool portrait = printer.pageLayout().orientation() == QPageLayout::Portrait;
    switch (printer.duplex()) {
    case QPrinter::DuplexNone: options.emplace_back("sides", "one-sided"); break;
    case QPrinter::DuplexAuto:
        // Pages turn like a book in both orientations, which for landscape means binding at the
        // short edge.
        options.emplace_back("sides", portrait ? "two-sided-long-edge" : "two-sided-short-edge");
        break;
    case QPrinter::DuplexLongSide: options.emplace_back("sides", "two-sided-long-edge"); break;
    case QPrinter::DuplexShortSide: options.emplace_back("sides", "two-sided-short-edge"); break;
    }
    if (!portrait)
        options.emplace_back("landscape", "");
    const QStringList extra = printer.printEngine()->property(kCupsOptions).toStringList();
    // Names and values alternate in the list; a last name without a value is dropped.
    for (qsizetype i = 0; i + 1 < extra.size(); i += 2) {
        // After printing pages 5 to 7 the file has three pages, and the same range applied again
        // would find none of them.
        if (extra[i] == QLatin1String("page-ranges"))
            continue;  // the range is already what was painted
        options.emplace_back(extra[i].toLocal8Bit(), extra[i + 1].toLocal8Bit());
    }
    // These entries only point into the byte arrays of `options`, which must stay unchanged until
    // the call to CUPS returns.
    std::vector<cups_option_t> cups;
    for (auto& [name, value] : options)
        cups.push_back(cups_option_t{name.data(), value.data()});
    const QByteArray file = QFile::encodeName(spool.fileName());
    // A queue may be given with an instance, as in "office/draft"; only "office" is the
    // destination.
    const QByteArray dest = queue.section(QLatin1Char('/'), 0, 0).toLocal8Bit();
    const QByteArray title = pages.Title().toLocal8Bit();
    // The return value is the job number, with 0 for failure. The file is sent within the call, so
    // the spool file may go when the function returns.
    if (cupsPrintFile(dest.constData(), file.constData(), title.constData(), int(cups.size()), cups.data()) == 0) {
        *error = QString::fromLocal8Bit(cupsLastErrorString());
        return JobResult::Failed;
    }
    return JobResult::Done;
}

}  // namespace papyr
