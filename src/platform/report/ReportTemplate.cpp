// Reading a report template from its JSON form (layout in ReportTemplate.h).
#include "platform/report/ReportTemplate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "platform/text/CodePage.h"

namespace kebank::reportengine {
namespace {

// 210 / 25.4 * 96 = 793.7 units and 297 / 25.4 * 96 = 1122.5 units.
constexpr double kA4ShortUnits = 210.0 / 25.4 * kUnitsPerInch;
constexpr double kA4LongUnits = 297.0 / 25.4 * kUnitsPerInch;

// Every template error becomes a ReportError of the form "report template <where>: <what>". Here
// where is the quoted template name, optionally followed by the band and cell number.
[[noreturn]] void fail(const std::string& where, const std::string& what) {
  throw ReportError("report template " + where + ": " + what);
}

// JSON texts are UTF-8, while cell sources are kept in Windows-1251.
std::string toModule(const QString& s) { return text::utf8ToCp1251(s.toStdString()); }

// A missing key gives def. A key that is present but not a number (a string, null, a boolean) is
// an error, so "x": "5" fails.
double number(const QJsonObject& o, const char* key, double def, const std::string& where) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (v.isUndefined()) return def;
  if (!v.isDouble()) fail(where, std::string("\"") + key + "\" must be a number");
  return v.toDouble();
}

// Returns a bit set of frameLeft/Top/Right/Bottom. Missing or null means no frame. A lone string
// other than "all"/"none" is treated as a one-item array, so "left" gives 1 and ["left", "bottom"]
// gives 1 | 8 = 9. A repeated side changes nothing. A non-string item reads as "" and fails as an
// unknown side.
unsigned parseFrame(const QJsonValue& v, const std::string& where) {
  if (v.isUndefined() || v.isNull()) return 0;
  if (v.isString()) {
    if (v.toString() == QLatin1String("all")) return frameAll;
    if (v.toString() == QLatin1String("none")) return 0;
  }
  unsigned f = 0;
  const QJsonArray sides = v.isArray() ? v.toArray() : QJsonArray{v};
  for (const auto& s : sides) {
    const QString n = s.toString();
    if (n == QLatin1String("left")) f |= frameLeft;
    else if (n == QLatin1String("top")) f |= frameTop;
    else if (n == QLatin1String("right")) f |= frameRight;
    else if (n == QLatin1String("bottom")) f |= frameBottom;
    else fail(where, "unknown frame side \"" + n.toStdString() + "\"");
  }
  return f;
}

CellTemplate parseCell(const QJsonObject& o, const std::string& where, SymbolTable& sym) {
  CellTemplate c;
  c.x = number(o, "x", 0, where);
  c.y = number(o, "y", 0, where);
  c.w = number(o, "w", 0, where);
  c.h = number(o, "h", 0, where);
  // Zero width or height is rejected along with negatives.
  if (c.w <= 0 || c.h <= 0) fail(where, "width and height must be positive");
  c.source = toModule(o.value(QLatin1String("text")).toString());
  // The counter is recorded before the text and alternatives are parsed. Any change after them
  // marks the cell for layout once the total page count is known.
  const int totalPagesBefore = sym.totalPagesUses;
  try {
    c.text = parseCellText(c.source, sym);
  } catch (const ReportError& e) {
    // Parse errors from the text are rethrown with this cell's location.
    fail(where, e.what());
  }
  c.font.family = o.value(QLatin1String("font")).toString(QStringLiteral("Arial")).toStdString();
  c.font.sizePt = number(o, "size", 10, where);
  if (c.font.sizePt <= 0) fail(where, "font size must be positive");
  c.font.bold = o.value(QLatin1String("bold")).toBool(false);
  // toString and toBool with a default return that default for a value of the wrong JSON type too,
  // so "align": 5 reads as left, not as an error.
  const QString align = o.value(QLatin1String("align")).toString(QStringLiteral("left"));
  if (align == QLatin1String("left")) c.align = HAlign::Left;
  else if (align == QLatin1String("center")) c.align = HAlign::Center;
  else if (align == QLatin1String("right")) c.align = HAlign::Right;
  else fail(where, "unknown align \"" + align.toStdString() + "\"");
  const QString valign = o.value(QLatin1String("valign")).toString(QStringLiteral("top"));
  if (valign == QLatin1String("top")) c.valign = VAlign::Top;
  else if (valign == QLatin1String("middle")) c.valign = VAlign::Middle;
  else if (valign == QLatin1String("bottom")) c.valign = VAlign::Bottom;
  else fail(where, "unknown valign \"" + valign.toStdString() + "\"");
  c.frame = parseFrame(o.value(QLatin1String("frame")), where);
  c.wrap = o.value(QLatin1String("wrap")).toBool(true);
  // The number is truncated to int before the check, so 90.5 is accepted as 90.
  c.rotation = static_cast<int>(number(o, "rotate", 0, where));
  if (c.rotation != 0 && c.rotation != 90) fail(where, "rotate must be 0 or 90");
  const QString fmt = o.value(QLatin1String("format")).toString();
  if (fmt.isEmpty()) c.format = FormatKind::None;
  else if (fmt == QLatin1String("money")) c.format = FormatKind::Money;
  else if (fmt == QLatin1String("dateShort")) c.format = FormatKind::DateShort;
  else if (fmt == QLatin1String("dateLong")) c.format = FormatKind::DateLong;
  else fail(where, "unknown format \"" + fmt.toStdString() + "\"");
  c.zeroBlank = o.value(QLatin1String("zeroBlank")).toBool(false);
  // Alternatives keep their JSON order, since the first whose condition holds wins. A missing or
  // non-array value gives none.
  for (const auto& a : o.value(QLatin1String("alternatives")).toArray()) {
    const QJsonObject ao = a.toObject();
    CellAlternative alt;
    try {
      alt.when = Expression::parse(toModule(ao.value(QLatin1String("when")).toString()), sym);
      alt.text = parseCellText(toModule(ao.value(QLatin1String("text")).toString()), sym);
    } catch (const ReportError& e) {
      fail(where, e.what());
    }
    c.alternatives.push_back(std::move(alt));
  }
  c.usesTotalPages = sym.totalPagesUses != totalPagesBefore;
  const QString fit = o.value(QLatin1String("fit")).toString();
  if (fit.isEmpty()) c.fit = FitRule::Default;
  else if (fit == QLatin1String("grow")) c.fit = FitRule::Grow;
  else if (fit == QLatin1String("shrink")) c.fit = FitRule::Shrink;
  else fail(where, "unknown fit \"" + fit.toStdString() + "\"");
  return c;
}

}  // namespace

// Linear search returning the first match. fromJson rejects a second band of the same kind, so
// there is at most one.
const BandTemplate* ReportTemplate::band(BandKind k) const {
  for (const auto& b : bands)
    if (b.kind == k) return &b;
  return nullptr;
}

ReportTemplate ReportTemplate::fromJson(std::string_view json) {
  QJsonParseError err{};
  const QJsonDocument doc =
      QJsonDocument::fromJson(QByteArray(json.data(), static_cast<qsizetype>(json.size())), &err);
  // doc is null only on a parse error. A top-level array parses, but its object() is empty, so it
  // fails the format check below.
  if (doc.isNull()) fail("", "not valid JSON: " + err.errorString().toStdString());
  const QJsonObject root = doc.object();
  if (root.value(QLatin1String("format")).toString() != QLatin1String("kebank-report-template"))
    fail("", "not a report template");
  // A missing or non-integer version reads as 0 and is rejected.
  if (root.value(QLatin1String("version")).toInt() != 1) fail("", "unsupported template version");

  ReportTemplate t;
  t.name = root.value(QLatin1String("name")).toString().toStdString();
  // The quoted name prefixes every later error message.
  const std::string tw = "\"" + t.name + "\"";

  const QJsonObject page = root.value(QLatin1String("page")).toObject();
  if (page.value(QLatin1String("size")).toString(QStringLiteral("A4")) != QLatin1String("A4"))
    fail(tw, "only A4 pages are supported");
  // Only "landscape" is recognised. Any other value, or none, gives portrait, and width and height
  // are swapped to match.
  t.page.landscape = page.value(QLatin1String("orientation")).toString() == QLatin1String("landscape");
  t.page.width = t.page.landscape ? kA4LongUnits : kA4ShortUnits;
  t.page.height = t.page.landscape ? kA4ShortUnits : kA4LongUnits;
  const QJsonObject m = page.value(QLatin1String("margins")).toObject();
  // The default of 38 units is 38 / 96 * 25.4, about 10 mm.
  t.page.marginLeft = number(m, "left", 38, tw);
  t.page.marginTop = number(m, "top", 38, tw);
  t.page.marginRight = number(m, "right", 38, tw);
  t.page.marginBottom = number(m, "bottom", 38, tw);
  // Top and bottom margins are checked against the page height. In portrait that is 1122.5, so 600
  // + 600 fails.
  if (t.page.marginTop + t.page.marginBottom >= t.page.height) fail(tw, "margins leave no room");

  for (const auto& bv : root.value(QLatin1String("bands")).toArray()) {
    const QJsonObject bo = bv.toObject();
    BandTemplate b;
    const QString type = bo.value(QLatin1String("type")).toString();
    if (type == QLatin1String("reportTitle")) b.kind = BandKind::ReportTitle;
    else if (type == QLatin1String("pageHeader")) b.kind = BandKind::PageHeader;
    else if (type == QLatin1String("masterData")) b.kind = BandKind::MasterData;
    else if (type == QLatin1String("reportSummary")) b.kind = BandKind::ReportSummary;
    else fail(tw, "unknown band type \"" + type.toStdString() + "\"");
    // Each new band is checked against those already read, so a second band of a kind fails with
    // its type named.
    for (const auto& other : t.bands)
      if (other.kind == b.kind) fail(tw, "band \"" + type.toStdString() + "\" appears twice");
    const std::string bw = tw + " band " + type.toStdString();
    b.height = number(bo, "height", 0, bw);
    if (b.height < 0) fail(bw, "negative height");
    b.grow = bo.value(QLatin1String("grow")).toBool(false);
    b.lastRowWithSummary = bo.value(QLatin1String("lastRowWithSummary")).toBool(false);
    try {
      // Expressions are parsed into the template's shared symbol table. An empty keepWithSummary
      // or skipWhen leaves that expression default-constructed.
      for (const auto& e : bo.value(QLatin1String("beforeRow")).toArray())
        b.beforeRow.push_back(Expression::parse(toModule(e.toString()), t.symbols));
      const QString keep = bo.value(QLatin1String("keepWithSummary")).toString();
      if (!keep.isEmpty()) b.keepWithSummary = Expression::parse(toModule(keep), t.symbols);
      const QString skip = bo.value(QLatin1String("skipWhen")).toString();
      if (!skip.isEmpty()) b.skipWhen = Expression::parse(toModule(skip), t.symbols);
    } catch (const ReportError& e) {
      fail(bw, e.what());
    }
    const QJsonObject defaults = bo.value(QLatin1String("defaults")).toObject();
    int i = 0;
    for (const auto& cv : bo.value(QLatin1String("cells")).toArray()) {
      // Cell keys override defaults key by key. With defaults {"size": 8, "frame": "all"} and a
      // cell {"size": 10}, the cell gets size 10 with a frame on all sides.
      QJsonObject co = defaults;
      const QJsonObject own = cv.toObject();
      for (auto it = own.begin(); it != own.end(); ++it) co.insert(it.key(), it.value());
      // Cells are numbered from 1 in error messages, e.g. "\"Payroll\" band masterData cell 3".
      b.cells.push_back(parseCell(co, bw + " cell " + std::to_string(++i), t.symbols));
    }
    t.bands.push_back(std::move(b));
  }
  // A template without a master data band is rejected even when it has other bands.
  if (!t.band(BandKind::MasterData)) fail(tw, "no master data band");
  return t;
}

}  // namespace kebank::reportengine
