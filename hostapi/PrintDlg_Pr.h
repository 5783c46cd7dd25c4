// CPrintDlg_Pr: prints a grid as a titled table, over as many pages as it needs.
// Implemented in host/papyr/PrintDlg_Pr.cpp.
#pragma once

#include "papyr_export.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class CKestrinGrid;
class QPainter;
class QPrinter;
class QRectF;
class QWidget;
class WorkProgress;

// Paints a page put before the table (a chart, say) into `room`: the page below its title, in
// the layout's units.
using PrintLeadPainter = std::function<void(QPainter& painter, const QRectF& room)>;

class PAPYR_EXPORT CPrintDlg_Pr {
public:
    // Print preview with the system print dialog behind its print button, modal to parent.
    // With a user responder installed the question kind "print" is asked instead; an OK
    // answer with fields {"path": file} prints to that PDF file. totals (the texts of the
    // list's status strip) end the print, under the last row. More than kAskAbovePages pages
    // are announced with their number and asked about first. lead, when given, paints a first
    // page before the table, under the same title.
    static void PrintGrid(CKestrinGrid* grid, const QString& title, const QString& subTitle, QWidget* parent,
                          const QStringList& totals = {}, const PrintLeadPainter& lead = {});

    // Paints the pages on an already configured printer (honouring its page range) and
    // returns the number of pages painted; 0 when the printer could not be opened or progress
    // was cancelled (given pages painted, from 0).
    // The fixed columns carry only marks and are left out; the header rows repeat on every page.
    static int RenderGrid(QPrinter* printer, CKestrinGrid* grid, const QString& title, const QString& subTitle,
                          const QStringList& totals = {}, WorkProgress* progress = nullptr,
                          const PrintLeadPainter& lead = {});

    static constexpr int kAskAbovePages = 100;
};

// The preview of PrintGrid: the page breaks are laid out once and only the pages in view are
// painted, when they come into view, so a list of thousands of pages costs no more memory than
// one of a few. Offers print, page setup, PDF, zoom and page navigation.
class PAPYR_EXPORT CPrintPreview_Pr : public QDialog {
public:
    CPrintPreview_Pr(QPrinter* printer, CKestrinGrid* grid, const QString& title, const QString& subTitle,
                     const QStringList& totals, QWidget* parent = nullptr, const PrintLeadPainter& lead = {});
    ~CPrintPreview_Pr() override;

    // Lays out the pages (with progress and 取消 on a long list); false when cancelled.
    bool Prepare();
    int PageCount() const;
    // The page at the top of the view, from 1.
    int CurrentPage() const;
    void GoToPage(int page);
    // Pages painted into the view so far, each time one is painted (for tests and benchmarks).
    long long PagesPainted() const;
    // The commands of the toolbar, for tests: print (asks for the printer), PDF (asks for the file).
    void Print();
    void ExportPdf();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
