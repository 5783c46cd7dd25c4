// Toolbar and menu pictures of the suite, drawn in code so that modules and host share one set.
#pragma once

#include "pvmoduleframe_export.h"

#include <QColor>
#include <QPixmap>
#include <initializer_list>
#include <vector>

struct AccelEntry;

class ModuleResources;

enum class ToolGlyph {
    Add, Edit, Delete, Repay, Settle, Print, Export, Mode, Sort, Refresh,
    Open, Save, Find, Account, Currency, Person, Calendar, Chart, Settings, Help,
    List, Info, Lock, Exit,
};

// Normal, under the mouse, pressed or unavailable.
enum class GlyphTone { Normal, Hot, Pressed };

// A glyph on a transparent square of size pixels.
PVMODULEFRAME_EXPORT QPixmap PaintToolGlyph(ToolGlyph glyph, GlyphTone tone, int size = 24);

// The same glyph on a solid key colour, without blended edges, so that a menu that treats the
// key colour as transparent cuts it out cleanly.
PVMODULEFRAME_EXPORT QImage PaintKeyedGlyph(ToolGlyph glyph, int size, QColor key);

// The skin tile under the toolbar strip's buttons: a soft vertical gradient, height pixels high.
PVMODULEFRAME_EXPORT QPixmap PaintToolBarSkin(int height = 51);

// One toolbar picture of a module: its bitmap id, glyph and state.
struct ToolArt {
    int id;
    ToolGlyph glyph;
    GlyphTone tone;
};
// Adds the pictures to the module's bitmaps, each drawn on first use.
PVMODULEFRAME_EXPORT void AddToolBitmaps(ModuleResources& resources, std::initializer_list<ToolArt> art);

// One button of a module's toolbar strip: command, caption (with its &-key), picture, Alt key.
struct StripButton {
    int command;
    const char* caption;
    ToolGlyph glyph;
    Qt::Key key;
};

// Adds the strip's captions (from firstCaption on) and its three pictures a button (normal, hot,
// pressed, from firstBitmap on); returns the buttons' Alt keys, for the module's accelerator table.
PVMODULEFRAME_EXPORT std::vector<AccelEntry> AddStripButtons(ModuleResources& resources,
                                                             std::initializer_list<StripButton> buttons,
                                                             int firstCaption, int firstBitmap);
