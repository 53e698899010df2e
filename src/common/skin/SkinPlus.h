// The common look of the module's windows: the configured font name applied
// to a tree of widgets, an optional skin (a Qt style sheet loaded from
// Skins/GammaN.asz under the program directory), the background colours of
// enabled and disabled input fields, and the skinned message box.
//
// Skin file: a Qt style sheet whose first comment declares the two input
// colours, e.g.
//   /* kebank-skin: edit-enabled=#ffffff; edit-disabled=#e8e8e8 */
// The skin is process-wide, as the application's style sheet is: it is set up
// once per run, before any window opens, and kept to the end of the run.
#pragma once

#include <QColor>
#include <QString>
#include <string>

#include "platform/ui/Ui.h"

class QWidget;

namespace kebank {
struct Environment;
}

namespace kebank::skin {

// The system colours of an unskinned run: clWindow and clBtnFace.
inline const QColor kClWindow{0xff, 0xff, 0xff};
inline const QColor kClBtnFace{0xf0, 0xf0, 0xf0};

// SetupSkin: the first-start rule ("Skin" bFirstGamma/iGamma in the program's
// KELTA.INI), then the skin file Skins/Gamma<n>.asz when it exists. Applies
// the style sheet to the running QApplication, if any. A skin file is only
// cosmetic and never stops a salary run: one that cannot be read or has no
// valid colour header leaves the default look, and the warning naming the
// file comes back (empty when there is nothing to say) for the caller to
// show once.
std::string SetupSkin(Environment& env);

// Forgets the skin (unskinned state, system colours, no style sheet).
void ResetSkin();

bool skinActive();
// The style sheet of the loaded skin; empty when none.
const QString& skinStyleSheet();

// Parses the colour header of a skin file's text. False when it is missing
// or a colour does not parse.
bool parseSkinHeader(const QString& sheet, QColor& enabled, QColor& disabled);

// The font name of "FontName" in "Main" (default by the scale factor; a value
// shorter than 3 characters gives "MS Sans Serif"), Windows-1251.
std::string configuredFontName(const Environment& env);

// SetFormFont: the configured font name on a widget and everything inside it.
void SetFormFont(QWidget* control, const Environment& env);
// SetControlFont: changes only the family, and only of a widget that has a
// font of its own (a window, or a widget whose font was set: in Qt terms,
// not inheriting its parent's). Names compare trimmed and upper-cased; name
// is Windows-1251 and is set exactly as given.
void SetControlFont(QWidget* control, const std::string& name);

// GetEditColor: the background of an input field in that state.
QColor GetEditColor(bool enabled);
// Gives a field the colour of its state and enables or disables it.
void applyEditState(QWidget* field, bool enabled);

// SkinMessageDlg: through the module's Ui (its Qt implementation draws the
// box with the system's button layouts under the application's style sheet),
// so that batch mode and tests answer it.
int SkinMessageDlg(ui::Ui& ui, const std::string& text, ui::MsgType type, unsigned buttons, int helpContext,
                   ui::Question question = ui::Question::General);

}  // namespace kebank::skin
