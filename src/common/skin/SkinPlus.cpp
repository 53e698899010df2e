// Fonts, colours, skins and the skinned message box.
#include "common/skin/SkinPlus.h"

#include <QApplication>
#include <QFile>
#include <QPalette>
#include <QRegularExpression>
#include <QWidget>
#include <filesystem>

#include "common/Environment.h"
#include "platform/os/Errors.h"
#include "common/IniFile.h"
#include "platform/os/Path.h"
#include "platform/text/CodePage.h"
#include "platform/text/Trim.h"

namespace kebank::skin {

namespace {

// The run's skin state: set by SetupSkin, read by every window.
struct SkinState {
  bool active = false;
  QColor enabled = kClWindow;
  QColor disabled = kClBtnFace;
  QString sheet;
};

SkinState& state() {
  static SkinState s;
  return s;
}

QString toQ(const std::string& cp1251) { return QString::fromStdString(text::cp1251ToUtf8(cp1251)); }

std::string trimUpper(const std::string& s) { return text::upper1251(text::trimBoth(s)); }

}  // namespace

bool skinActive() { return state().active; }
const QString& skinStyleSheet() { return state().sheet; }

bool parseSkinHeader(const QString& sheet, QColor& enabled, QColor& disabled) {
  static const QRegularExpression header(
      QStringLiteral("/\\*\\s*kebank-skin:\\s*edit-enabled\\s*=\\s*(#[0-9A-Fa-f]{6})\\s*;"
                     "\\s*edit-disabled\\s*=\\s*(#[0-9A-Fa-f]{6})\\s*;?\\s*\\*/"));
  const QRegularExpressionMatch m = header.match(sheet);
  if (!m.hasMatch()) return false;
  enabled = QColor(m.captured(1));
  disabled = QColor(m.captured(2));
  return enabled.isValid() && disabled.isValid();
}

void ResetSkin() {
  SkinState& s = state();
  s.active = false;
  s.enabled = kClWindow;
  s.disabled = kClBtnFace;
  s.sheet.clear();
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) app->setStyleSheet(QString());
}

std::string SetupSkin(Environment& env) {
  ResetSkin();  // manager off, standard forms and dialogs only, system colours
  IniFile& ini = env.iniKelta;
  if (ini.readBool("Skin", "bFirstGamma", true)) {
    try {
      ini.writeInteger("Skin", "iGamma", 2);
      ini.writeBool("Skin", "bFirstGamma", false);
    } catch (const SettingsReadOnlyError&) {
      // A settings file the user made read-only stays as it is; the first
      // skin is then chosen again on every start, which is harmless.
    }
  }
  const int32_t n = ini.readInteger("Skin", "iGamma", 2);
  if (n <= 0) return {};
  const std::string path = env.sDirExe + "Skins" + "\\" + "Gamma" + std::to_string(n) + ".asz";
  const std::filesystem::path native = os::resolvePath(path);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(native, ec)) return {};

  QFile f(QString::fromStdString(native.string()));
  QColor enabled, disabled;
  const std::string fallback = text::w("; окна показаны в обычном виде");
  if (!f.open(QIODevice::ReadOnly)) return text::w("Не удалось открыть файл обложки ") + path + fallback;
  const QString sheet = QString::fromUtf8(f.readAll());
  if (!parseSkinHeader(sheet, enabled, disabled)) return text::w("Файл обложки повреждён: ") + path + fallback;

  SkinState& s = state();
  s.active = true;
  s.enabled = enabled;
  s.disabled = disabled;
  s.sheet = sheet;
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) app->setStyleSheet(sheet);
  return {};
}

std::string configuredFontName(const Environment& env) {
  const std::string def = env.scaleFactor > 130 ? "Tahoma" : "MS Sans Serif";
  std::string name = env.iniKelta.readString("Main", "FontName", def);
  if (name.size() < 3) name = "MS Sans Serif";
  return name;
}

void SetControlFont(QWidget* control, const std::string& name) {
  if (!control) return;
  // A window always has a font of its own; any other widget only when one
  // was set on it (otherwise it takes its parent's).
  const bool ownFont = control->isWindow() || control->testAttribute(Qt::WA_SetFont);
  if (!ownFont) return;
  QFont font = control->font();
  if (trimUpper(text::utf8ToCp1251(font.family().toStdString())) == trimUpper(name)) return;
  font.setFamily(toQ(name));
  control->setFont(font);
}

namespace {

void setFormFont(QWidget* control, const std::string& name) {
  SetControlFont(control, name);
  for (QObject* child : control->children()) {
    if (auto* w = qobject_cast<QWidget*>(child)) setFormFont(w, name);
  }
}

}  // namespace

void SetFormFont(QWidget* control, const Environment& env) {
  if (!control) return;
  // The setting is read once for the whole tree: it cannot change meanwhile.
  setFormFont(control, configuredFontName(env));
}

QColor GetEditColor(bool enabled) {
  const SkinState& s = state();
  if (enabled) return s.active ? s.enabled : kClWindow;
  return s.active ? s.disabled : kClBtnFace;
}

void applyEditState(QWidget* field, bool enabled) {
  if (!field) return;
  QPalette pal = field->palette();
  const QColor c = GetEditColor(enabled);
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    pal.setColor(g, QPalette::Base, c);
    pal.setColor(g, QPalette::Window, c);
  }
  field->setPalette(pal);
  // A skin's style sheet draws input fields itself and would ignore the
  // palette: the field's own sheet carries the colour over it.
  field->setStyleSheet(QStringLiteral("background-color: %1;").arg(c.name()));
  field->setEnabled(enabled);
}

int SkinMessageDlg(ui::Ui& ui, const std::string& text, ui::MsgType type, unsigned buttons, int helpContext,
                   ui::Question question) {
  return ui.messageDlg(text, type, buttons, helpContext, question);
}

}  // namespace kebank::skin
