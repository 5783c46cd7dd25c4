// CPrintDlg_Pr: prints a grid as a titled table, over as many pages as it needs.
// Implemented in host/papyr/PrintDlg_Pr.cpp.
#pragma once

#include "papyr_export.h"

#include <QString>

class CKestrinGrid;
class QPrinter;
class QWidget;

class PAPYR_EXPORT CPrintDlg_Pr {
public:
    // Print preview with the system print dialog behind its print button, modal to parent.
    // With a user responder installed the question kind "print" is asked instead; an OK
    // answer with fields {"path": file} prints to that PDF file.
    static void PrintGrid(CKestrinGrid* grid, const QString& title, const QString& subTitle, QWidget* parent);

    // Paints the pages on an already configured printer (honouring its page range) and
    // returns the number of pages painted; 0 when the printer could not be opened.
    // The fixed columns carry only marks and are left out; the header rows repeat on every page.
    static int RenderGrid(QPrinter* printer, CKestrinGrid* grid, const QString& title, const QString& subTitle);
};
