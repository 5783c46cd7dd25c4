// Toolbar and menu pictures of the suite, drawn in code so that modules and host share one set.
#pragma once

#include "pvmoduleframe_export.h"

#include <QColor>
#include <QPixmap>
#include <initializer_list>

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
