// kebank-dbf: looks into dBase III tables and Clipper indexes. Output is
// UTF-8; table text (code page 866) is converted for display only. Tables
// and indexes are opened read-only; only "index" writes a file (the new
// index, under a temporary name first).
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "platform/text/CodePage.h"
#include "platform/xbase/Cursor.h"
#include "platform/xbase/NtxVerify.h"

namespace {

using kebank::xbase::Cursor;
using kebank::xbase::XbaseError;

// A command-line tool that passes its first argument to one handler per command. Each handler
// checks its own arguments, opens the table through the engine's Cursor with paths converted from
// UTF-8 to Windows-1251, and prints results to stdout. Failures travel as exceptions to main: a
// UsageError exits with status 2 and the usage text, while engine and other errors exit with
// status 1. Field text is converted from 866 to UTF-8 for display. Filter expressions are passed
// to the engine in 1251, and index key and FOR expressions in 866.
const char* const kUsage =
    "usage: kebank-dbf COMMAND ...\n"
    "  info TABLE                         header, fields and record counts\n"
    "  dump TABLE                         live records: number, then each field's stored text, TAB-separated\n"
    "  order TABLE INDEX                  record numbers in index order\n"
    "  seek TABLE INDEX --hex HEXKEY      'T <recno>' or 'F'\n"
    "  filter TABLE [--index INDEX] EXPR  record numbers the filter lets through (EXPR in UTF-8)\n"
    "  index TABLE INDEX KEYEXPR [--unique] [--descending] [--for EXPR]\n"
    "                                     create an index\n"
    "  verify TABLE [INDEX]               'ok', or what is wrong with the table (and the index)\n";

// Derives from std::runtime_error, so main must catch it before std::exception, or bad arguments
// would exit with 1 and no usage text.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Engine messages separate lines with '\r'.
std::string forTerminal(const std::string& msg) {
  // Engine messages are in 1251; after conversion each '\r' becomes '\n' so a multi-line message
  // breaks into lines on a terminal.
  std::string s = kebank::text::cp1251ToUtf8(msg);
  for (auto& c : s)
    if (c == '\r') c = '\n';
  return s;
}

// Each pair of hex digits becomes one byte, high digit first; upper and lower case both work. An
// empty HEXKEY gives an empty key. An odd length or a non-hex digit throws UsageError, so main
// prints the usage and returns 2.
std::string fromHex(const std::string& hex) {
  if (hex.size() % 2 != 0) throw UsageError("HEXKEY must have an even number of digits");
  std::string out;
  for (size_t i = 0; i < hex.size(); i += 2) {
    int v = 0;
    for (size_t k = i; k < i + 2; ++k) {
      const char c = hex[k];
      // Shifting before adding builds the byte: for "1F", v is 1 after the first digit, then 16 +
      // 15 = 31.
      v *= 16;
      if (c >= '0' && c <= '9') v += c - '0';
      else if (c >= 'a' && c <= 'f') v += c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') v += c - 'A' + 10;
      else throw UsageError("HEXKEY is not hexadecimal: " + hex);
    }
    out.push_back(static_cast<char>(v));
  }
  return out;
}

// Paths arrive in UTF-8; the engine takes module text (Windows-1251).
std::string modulePath(const std::string& utf8) { return kebank::text::utf8ToCp1251(utf8); }

// With an empty index the cursor keeps natural record order. Otherwise setOrder(1) makes the
// just-opened index, the only one on a fresh cursor, control goTop and skip.
std::unique_ptr<Cursor> openWithIndex(const std::string& table, const std::string& index) {
  auto c = Cursor::open(modulePath(table));
  if (!index.empty()) {
    c->openIndex(modulePath(index));
    c->setOrder(1);
  }
  return c;
}

// Walks from goTop to eof and prints one record number per line, following whatever order and
// filter are set on the cursor.
void printOrder(Cursor& c) {
  std::string out;
  for (c.goTop(); !c.eof(); c.skip()) {
    out += std::to_string(c.recNo());
    out += '\n';
    // Flushing once the buffer passes 64 KiB keeps memory bounded on large tables; the write after
    // the loop sends the remainder, which may be empty.
    if (out.size() > (1 << 16)) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
}

int cmdInfo(const std::vector<std::string>& a) {
  if (a.size() != 1) throw UsageError("info takes TABLE");
  auto c = Cursor::open(modulePath(a[0]));
  const uint32_t live = c->count();
  // The deleted count is derived, not read: a table of 10 records with 7 live ones reports 3
  // deleted.
  std::printf("records\t%u\nlive\t%u\ndeleted\t%u\nheader\t%u\nrecord\t%u\nfields\t%zu\n", c->recCount(), live,
              c->recCount() - live, c->headerLength(), c->recordLength(), c->fields().size());
  for (const auto& f : c->fields())
    std::printf("%s\t%c\t%d\t%d\n", f.name.c_str(), f.type, c->fieldWidth(f.name), f.decimals);
  return 0;
}

int cmdDump(const std::vector<std::string>& a) {
  if (a.size() != 1) throw UsageError("dump takes TABLE");
  auto c = Cursor::open(modulePath(a[0]));
  const int n = static_cast<int>(c->fields().size());
  std::string out;
  // Walks the table in natural order and prints each field's stored bytes by position, trailing
  // blanks kept.
  for (c->goTop(); !c->eof(); c->skip()) {
    out += std::to_string(c->recNo());
    for (int i = 0; i < n; ++i) {
      out += '\t';
      out += kebank::text::cp866ToUtf8(c->fieldRawAt(i));
    }
    out += '\n';
    if (out.size() > (1 << 16)) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

int cmdOrder(const std::vector<std::string>& a) {
  if (a.size() != 2) throw UsageError("order takes TABLE INDEX");
  auto c = openWithIndex(a[0], a[1]);
  printOrder(*c);
  return 0;
}

int cmdSeek(const std::vector<std::string>& a) {
  if (a.size() != 4 || a[2] != "--hex") throw UsageError("seek takes TABLE INDEX --hex HEXKEY");
  // The key is decoded before any file is opened, so a bad HEXKEY fails as a usage error without
  // touching the table.
  const std::string key = fromHex(a[3]);
  auto c = openWithIndex(a[0], a[1]);
  if (c->seek(key)) std::printf("T %u\n", c->recNo());
  else std::printf("F\n");
  return 0;
}

int cmdFilter(const std::vector<std::string>& a) {
  std::string table, index, expr;
  std::vector<std::string> rest;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == "--index") {
      if (++i >= a.size()) throw UsageError("--index needs INDEX");
      index = a[i];
    } else {
      rest.push_back(a[i]);
    }
  }
  if (rest.size() != 2) throw UsageError("filter takes TABLE [--index INDEX] EXPR");
  // If --index was not given, index stays empty and the filter runs over natural record order.
  auto c = openWithIndex(rest[0], index);
  // Literals arrive as UTF-8 and are compared in the table's code page.
  c->setTranslate(true);
  c->setFilter(kebank::text::utf8ToCp1251(rest[1]));
  printOrder(*c);
  return 0;
}

int cmdIndex(const std::vector<std::string>& a) {
  kebank::xbase::IndexOptions opt;
  std::vector<std::string> rest;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == "--unique") opt.unique = true;
    else if (a[i] == "--descending") opt.descending = true;
    else if (a[i] == "--for") {
      if (++i >= a.size()) throw UsageError("--for needs EXPR");
      // Converted to 866 like the key expression, because both are stored in the index and
      // evaluated on table text.
      opt.forExpr = kebank::text::utf8ToCp866(a[i]);
    } else {
      rest.push_back(a[i]);
    }
  }
  if (rest.size() != 3) throw UsageError("index takes TABLE INDEX KEYEXPR [--unique] [--descending] [--for EXPR]");
  auto c = Cursor::open(modulePath(rest[0]));
  // The key expression is stored in the index and evaluated on 866 text.
  c->createIndex(modulePath(rest[1]), kebank::text::utf8ToCp866(rest[2]), opt);
  // The new index is taken to be the highest-numbered order, so orderCount() selects its
  // description.
  const auto info = c->indexInfo(c->orderCount());
  std::printf("created %s: key %s, %d bytes%s%s\n", rest[1].c_str(), kebank::text::cp866ToUtf8(info.keyExpr).c_str(),
              info.keySize, info.unique ? ", unique" : "", info.descending ? ", descending" : "");
  return 0;
}

int cmdVerify(const std::vector<std::string>& a) {
  if (a.size() != 1 && a.size() != 2) throw UsageError("verify takes TABLE [INDEX]");
  // One argument checks the table alone; two check the index against the table.
  const auto r = a.size() == 1 ? kebank::xbase::verifyTable(modulePath(a[0]))
                               : kebank::xbase::verifyIndex(modulePath(a[0]), modulePath(a[1]));
  if (r.problems.empty()) {
    std::printf("ok\n");
    return 0;
  }
  for (const auto& p : r.problems) std::printf("%s\n", forTerminal(p).c_str());
  // Any problem makes the exit status 1, so scripts can test the result without parsing the
  // report.
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Running with no command is treated like a usage error: the usage goes to stderr and the status
  // is 2.
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string cmd = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  try {
    if (cmd == "info") return cmdInfo(args);
    if (cmd == "dump") return cmdDump(args);
    if (cmd == "order") return cmdOrder(args);
    if (cmd == "seek") return cmdSeek(args);
    if (cmd == "filter") return cmdFilter(args);
    if (cmd == "index") return cmdIndex(args);
    if (cmd == "verify") return cmdVerify(args);
    // Asking for help is not an error, so the usage goes to stdout and the status is 0.
    if (cmd == "-h" || cmd == "--help" || cmd == "help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    throw UsageError("unknown command " + cmd);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "kebank-dbf: %s\n%s", e.what(), kUsage);
    return 2;
  } catch (const XbaseError& e) {
    std::fprintf(stderr, "kebank-dbf: %s\n", forTerminal(e.what()).c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kebank-dbf: %s\n", e.what());
    return 1;
  }
}
