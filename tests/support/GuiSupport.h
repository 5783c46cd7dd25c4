// Widget helpers shared by the view tests: the text of a printed PDF, a popup's items, a popup
// run from inside.
#pragma once

#include <QString>
#include <functional>

class QAction;
class QMenu;

// The text of a PDF file as pdftotext lays it out; empty when it cannot be read.
QString PdfText(const QString& pdf);

// The first item of the popup whose command is id, or null.
QAction* ActionOf(QMenu* popup, int id);

// Runs open(), which shows a popup menu, and hands the popup to use while it is shown; use
// chooses an item or closes it. Expects the popup gone afterwards; true when one showed.
bool WithPopup(const std::function<void()>& open, const std::function<void(QMenu*)>& use);
