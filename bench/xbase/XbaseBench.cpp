// Benchmarks of the table engine on tables of 100,000 and 1,000,000 records
// made here in a temporary directory. Each engine operation has a baseline
// beside it (reading the file's bytes, sorting the keys in memory), so the
// ratio is what to read, not the absolute time.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>

#include "platform/xbase/Cursor.h"
#include "platform/xbase/DbfWriter.h"

namespace {
using namespace kebank::xbase;
namespace fs = std::filesystem;

const std::vector<FieldDef> kLayout = {{"UNIC", 'C', 8, 0},    {"SURNAME", 'C', 25, 0}, {"NAME", 'C', 17, 0},
                                       {"PATRON", 'C', 20, 0}, {"SHOP", 'C', 8, 0},     {"INSERT", 'N', 1, 0},
                                       {"DAT_BORN", 'D', 8, 0}, {"PAD", 'C', 30, 0}};

struct Dataset {
  std::string table, index;
  std::string nameIndex;          // UPPER(SURNAME+NAME+PATRON)
  std::vector<std::string> keys;  // UNIC of every record, in record order
};

// The benchmark's directory, removed when the program ends.
struct WorkDir {
  fs::path path;
  WorkDir() {
    std::string t = (fs::temp_directory_path() / "kebank-xbase-bench-XXXXXX").string();
    path = mkdtemp(t.data());
  }
  ~WorkDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

const fs::path& workDir() {
  static const WorkDir dir;
  return dir.path;
}

// Writes a table of n records (1 in 40 deleted) and its UNIC index, once per size.
const Dataset& dataset(uint32_t n) {
  static std::map<uint32_t, Dataset> made;
  auto it = made.find(n);
  if (it != made.end()) return it->second;
  Dataset d;
  const std::string size = std::to_string(n);
  d.table = (workDir() / std::string("T").append(size).append(".DBF")).string();
  d.index = (workDir() / std::string("t").append(size).append(".ntx")).string();
  std::vector<uint32_t> codes(n);
  for (uint32_t i = 0; i < n; ++i) codes[i] = i * 7 + 1;
  std::mt19937 rng(42);
  std::shuffle(codes.begin(), codes.end(), rng);
  auto w = DbfWriter::create(d.table, kLayout);
  char buf[16];
  for (uint32_t i = 0; i < n; ++i) {
    w->appendBlank();
    std::snprintf(buf, sizeof buf, "%08u", codes[i] % 100000000u);
    d.keys.emplace_back(buf);
    w->setText(0, buf);
    w->setText(1, "Surname" + std::to_string(rng() % 5000));
    w->setText(2, "Name" + std::to_string(rng() % 300));
    w->setText(4, std::to_string(rng() % 40));
    w->setInteger(5, rng() % 3 == 0 ? 1 : 0);
    w->setDate(6, 20000 + static_cast<int32_t>(rng() % 20000));
    if (i % 40 == 39) w->setDeleted(i + 1);
  }
  w->close();
  d.nameIndex = (workDir() / std::string("n").append(size).append(".ntx")).string();
  auto c = Cursor::open(d.table);
  c->createIndex(d.index, "UNIC");
  c->createIndex(d.nameIndex, "UPPER(SURNAME+NAME+PATRON)");
  return made.emplace(n, std::move(d)).first->second;
}

// Baseline: read every byte of the table file and look at each record's flag.
void BM_ReadFileBytes(benchmark::State& st) {
  const Dataset& d = dataset(static_cast<uint32_t>(st.range(0)));
  auto c = Cursor::open(d.table);
  const size_t recLen = c->recordLength(), hdr = c->headerLength();
  std::vector<char> buf(64 * 1024 / recLen * recLen);
  for (auto _ : st) {
    const int fd = ::open(d.table.c_str(), O_RDONLY);
    uint64_t live = 0;
    off_t off = static_cast<off_t>(hdr);
    ssize_t r;
    while ((r = ::pread(fd, buf.data(), buf.size(), off)) > 0) {
      for (ssize_t k = 0; k + static_cast<ssize_t>(recLen) <= r; k += static_cast<ssize_t>(recLen)) live += buf[static_cast<size_t>(k)] != '*';
      off += r;
    }
    ::close(fd);
    benchmark::DoNotOptimize(live);
  }
  st.SetItemsProcessed(st.iterations() * st.range(0));
}

// A filtered walk in file order, as the register run walks the selection.
void BM_FilteredScan(benchmark::State& st) {
  const Dataset& d = dataset(static_cast<uint32_t>(st.range(0)));
  auto c = Cursor::open(d.table);
  c->setFilter("INSERT = 1");
  for (auto _ : st) {
    uint32_t n = 0;
    for (c->goTop(); !c->eof(); c->skip()) ++n;
    benchmark::DoNotOptimize(n);
  }
  st.SetItemsProcessed(st.iterations() * st.range(0));
}

void BM_FilteredCount(benchmark::State& st) {
  const Dataset& d = dataset(static_cast<uint32_t>(st.range(0)));
  auto c = Cursor::open(d.table);
  c->setFilter("SHOP = \"3\" .AND. .NOT. EMPTY(SURNAME)");
  for (auto _ : st) benchmark::DoNotOptimize(c->count());
  st.SetItemsProcessed(st.iterations() * st.range(0));
}

// Every record in the order of one index of the dataset.
void walkIndex(benchmark::State& st, const std::string Dataset::*index) {
  const Dataset& d = dataset(static_cast<uint32_t>(st.range(0)));
  auto c = Cursor::open(d.table);
  c->openIndex(d.*index);
  c->setOrder(1);
  for (auto _ : st) {
    uint32_t n = 0;
    for (c->goTop(); !c->eof(); c->skip()) ++n;
    benchmark::DoNotOptimize(n);
  }
  st.SetItemsProcessed(st.iterations() * st.range(0));
}

// Every record in index order (random reads of the table).
void BM_IndexWalk(benchmark::State& st) { walkIndex(st, &Dataset::index); }

// The same through an index of upper-cased names: each key proved also
// learns the case rule the index follows.
void BM_NameIndexWalk(benchmark::State& st) { walkIndex(st, &Dataset::nameIndex); }

// Warm seeks of existing keys: pages read per seek against the tree's depth.
void BM_WarmSeek(benchmark::State& st) {
  const Dataset& d = dataset(static_cast<uint32_t>(st.range(0)));
  auto c = Cursor::open(d.table);
  c->openIndex(d.index);
  c->setOrder(1);
  std::mt19937 rng(5);
  const uint64_t before = c->indexPagesRead();
  uint64_t seeks = 0;
  for (auto _ : st) {
    benchmark::DoNotOptimize(c->seek(d.keys[rng() % d.keys.size()]));
    ++seeks;
  }
  st.counters["pages_per_seek"] = static_cast<double>(c->indexPagesRead() - before) / static_cast<double>(seeks);
  {
    // The tree's depth: the pages the first seek of a fresh cursor reads.
    auto fresh = Cursor::open(d.table);
    fresh->openIndex(d.index);
    fresh->setOrder(1);
    const uint64_t b = fresh->indexPagesRead();
    fresh->seek(d.keys[0]);
    st.counters["depth"] = static_cast<double>(fresh->indexPagesRead() - b);
  }
}

// The bank pass's pattern: open table and index, seek one employee, close.
void BM_OpenSeekClose(benchmark::State& st) {
  const Dataset& d = dataset(static_cast<uint32_t>(st.range(0)));
  std::mt19937 rng(9);
  for (auto _ : st) {
    auto c = Cursor::open(d.table);
    c->openIndex(d.index);
    c->setOrder(1);
    benchmark::DoNotOptimize(c->seek(d.keys[rng() % d.keys.size()]));
  }
}

// Baseline for index creation: the keys already in memory, sorted.
void BM_SortKeys(benchmark::State& st) {
  const Dataset& d = dataset(static_cast<uint32_t>(st.range(0)));
  for (auto _ : st) {
    st.PauseTiming();
    std::vector<std::pair<std::string, uint32_t>> v;
    v.reserve(d.keys.size());
    for (uint32_t i = 0; i < d.keys.size(); ++i) v.emplace_back(d.keys[i], i + 1);
    st.ResumeTiming();
    std::sort(v.begin(), v.end());
    benchmark::DoNotOptimize(v.data());
  }
  st.SetItemsProcessed(st.iterations() * st.range(0));
}

void BM_CreateIndex(benchmark::State& st) {
  const Dataset& d = dataset(static_cast<uint32_t>(st.range(0)));
  const std::string out = (workDir() / "bench.ntx").string();
  for (auto _ : st) {
    auto c = Cursor::open(d.table);
    c->createIndex(out, "UNIC");
  }
  st.SetItemsProcessed(st.iterations() * st.range(0));
}

// An index built in memory for a table whose index file is missing, beside
// BM_CreateIndex (the same keys written to a file) and BM_SortKeys. It holds
// the pages the file would hold: index_bytes is what it keeps in memory.
void BM_MemoryIndex(benchmark::State& st) {
  const Dataset& d = dataset(static_cast<uint32_t>(st.range(0)));
  for (auto _ : st) {
    auto c = Cursor::open(d.table);
    benchmark::DoNotOptimize(c->addMemoryIndex("UNIC", "memory"));
  }
  st.SetItemsProcessed(st.iterations() * st.range(0));
  st.counters["index_bytes"] = static_cast<double>(fs::file_size(d.index));
}

// Seeks through the index in memory, beside BM_WarmSeek through the file.
void BM_MemorySeek(benchmark::State& st) {
  const Dataset& d = dataset(static_cast<uint32_t>(st.range(0)));
  auto c = Cursor::open(d.table);
  c->addMemoryIndex("UNIC", "memory");
  c->setOrder(1);
  std::mt19937 rng(5);
  for (auto _ : st) benchmark::DoNotOptimize(c->seek(d.keys[rng() % d.keys.size()]));
}

void BM_WriteTable(benchmark::State& st) {
  const uint32_t n = static_cast<uint32_t>(st.range(0));
  const std::string out = (workDir() / "W.DBF").string();
  for (auto _ : st) {
    auto w = DbfWriter::create(out, kLayout);
    for (uint32_t i = 0; i < n; ++i) {
      w->appendBlank();
      w->setText(0, "00012345");
      w->setText(1, "SURNAME");
      w->setScaled(5, 1, 0);
      w->setDate(6, 45000);
    }
    w->close();
  }
  st.SetItemsProcessed(st.iterations() * st.range(0));
}

#define SIZES ->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_ReadFileBytes) SIZES;
BENCHMARK(BM_FilteredScan) SIZES;
BENCHMARK(BM_FilteredCount) SIZES;
BENCHMARK(BM_IndexWalk) SIZES;
BENCHMARK(BM_NameIndexWalk) SIZES;
BENCHMARK(BM_WarmSeek)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenSeekClose)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SortKeys) SIZES;
BENCHMARK(BM_CreateIndex) SIZES;
BENCHMARK(BM_MemoryIndex) SIZES;
BENCHMARK(BM_MemorySeek)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteTable)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
