#include "platform/registry_store.h"

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "core/sjis.h"

namespace kobu {

namespace {

// Keys directly under a root have this parent, so the roots need no rows
// and their own values hang on the same number.
int64_t RootId(int root) { return -1 - static_cast<int64_t>(root); }

// Names compare with ASCII letters folded; a trail byte is never a letter to fold.
std::string Fold(std::string_view name) {
  std::string out(name);
  for (size_t i = 0; i < out.size(); i += CharLenAt(out, i))
    if (out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<char>(out[i] - 'a' + 'A');
  return out;
}

bool IsTrailByte(unsigned char c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }

const char* kSchema =
    "CREATE TABLE IF NOT EXISTS keys("
    " id INTEGER PRIMARY KEY,"
    " parent INTEGER NOT NULL,"  // a key's id, or -1 - root
    " name BLOB NOT NULL,"
    " fold BLOB NOT NULL);"
    "CREATE UNIQUE INDEX IF NOT EXISTS keys_by_name ON keys(parent, fold);"
    "CREATE TABLE IF NOT EXISTS vals("
    " key INTEGER NOT NULL,"
    " name BLOB NOT NULL,"
    " fold BLOB NOT NULL,"
    " type INTEGER NOT NULL,"
    " data BLOB NOT NULL,"
    " PRIMARY KEY(key, fold));";

// One prepared statement, finalised on every path out.
class TStatement {
 public:
  TStatement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK) Fail();
  }
  ~TStatement() { sqlite3_finalize(st_); }
  TStatement(const TStatement&) = delete;
  TStatement& operator=(const TStatement&) = delete;

  TStatement& Bind(int i, int64_t v) {
    if (sqlite3_bind_int64(st_, i, v) != SQLITE_OK) Fail();
    return *this;
  }
  TStatement& Bind(int i, std::string_view v) {
    // A zero-length blob must still be a blob, not NULL.
    if (sqlite3_bind_blob(st_, i, v.empty() ? "" : v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT) != SQLITE_OK)
      Fail();
    return *this;
  }
  // True while there is a row.
  bool Step() {
    int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    Fail();
  }
  void Run() {
    while (Step()) {
    }
  }
  void Reset() {
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
  }
  int64_t Int(int col) { return sqlite3_column_int64(st_, col); }
  std::string Blob(int col) {
    const void* p = sqlite3_column_blob(st_, col);
    int n = sqlite3_column_bytes(st_, col);
    return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
  }

 private:
  [[noreturn]] void Fail() { throw ERegistryStore(sqlite3_errmsg(db_)); }
  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
};

void Exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string why = err ? err : sqlite3_errmsg(db);
    sqlite3_free(err);
    throw ERegistryStore(why);
  }
}

// Every public operation runs in one of these: committed when the work
// returns, rolled back when it throws. Writers take the write lock at once,
// so two runtimes never both hold a read lock and wait for each other.
class TTransaction {
 public:
  TTransaction(sqlite3* db, bool write) : db_(db) { Exec(db, write ? "BEGIN IMMEDIATE" : "BEGIN"); }
  ~TTransaction() {
    if (!done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  void Commit() {
    Exec(db_, "COMMIT");
    done_ = true;
  }

 private:
  sqlite3* db_;
  bool done_ = false;
};

// The id of the key, or 0 when it does not exist (ids of rows start at 1).
int64_t FindKey(sqlite3* db, int root, const std::vector<std::string>& key) {
  int64_t id = RootId(root);
  TStatement st(db, "SELECT id FROM keys WHERE parent = ?1 AND fold = ?2");
  for (const auto& piece : key) {
    st.Reset();
    st.Bind(1, id).Bind(2, Fold(piece));
    if (!st.Step()) return 0;
    id = st.Int(0);
  }
  return id;
}

int64_t MakeKey(sqlite3* db, int root, const std::vector<std::string>& key) {
  int64_t id = RootId(root);
  TStatement find(db, "SELECT id FROM keys WHERE parent = ?1 AND fold = ?2");
  TStatement add(db, "INSERT INTO keys(parent, name, fold) VALUES(?1, ?2, ?3)");
  for (const auto& piece : key) {
    find.Reset();
    find.Bind(1, id).Bind(2, Fold(piece));
    if (find.Step()) {
      id = find.Int(0);
      continue;
    }
    add.Reset();
    add.Bind(1, id).Bind(2, piece).Bind(3, Fold(piece));
    add.Run();
    id = sqlite3_last_insert_rowid(db);
  }
  return id;
}

void CheckRoot(int root) {
  if (root < 0 || root >= kRegistryRoots) throw ERegistryStore("no such root key");
}

}  // namespace

bool SplitKeyPath(std::string_view path, std::vector<std::string>& pieces) {
  pieces.clear();
  std::string piece;
  for (size_t i = 0; i < path.size();) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    if (c == 0) return false;
    if (IsLeadByte(c)) {
      if (i + 1 >= path.size() || !IsTrailByte(static_cast<unsigned char>(path[i + 1]))) return false;
      piece.append(path.substr(i, 2));
      i += 2;
      continue;
    }
    if (c == '\\') {
      if (!piece.empty()) pieces.push_back(std::move(piece));
      piece.clear();
    } else {
      piece.push_back(static_cast<char>(c));
    }
    ++i;
  }
  if (!piece.empty()) pieces.push_back(std::move(piece));
  return true;
}

std::string RegistryStorePath() {
  if (const char* p = std::getenv("KOBURANE_REGISTRY"); p && *p) return p;
  std::string config;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/') {
    config = x;
  } else {
    const char* home = std::getenv("HOME");
    config = std::string(home && *home ? home : ".") + "/.config";
  }
  return config + "/koburane/registry.db";
}

TRegistryStore::TRegistryStore(const std::string& path) {
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) throw ERegistryStore("cannot create the folder " + folder.string() + ": " + ec.message());
  }
  int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  try {
    if (rc != SQLITE_OK) throw ERegistryStore(db_ ? sqlite3_errmsg(db_) : "out of memory");
    sqlite3_busy_timeout(db_, 5000);
    // WAL lets readers go on while another runtime writes.
    Exec(db_, "PRAGMA journal_mode=WAL");
    Exec(db_, "PRAGMA synchronous=NORMAL");
    // A store whose tables are there is not written to just for opening it,
    // so a read-only file still reads.
    bool ready = false;
    {
      TTransaction t(db_, false);
      TStatement st(db_, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ('keys', 'vals')");
      ready = st.Step() && st.Int(0) == 2;
      t.Commit();
    }
    if (!ready) {
      TTransaction t(db_, true);
      Exec(db_, kSchema);
      t.Commit();
    }
  } catch (...) {
    sqlite3_close(db_);
    db_ = nullptr;
    throw;
  }
}

TRegistryStore::~TRegistryStore() { sqlite3_close(db_); }

bool TRegistryStore::KeyExists(int root, const std::vector<std::string>& key) {
  CheckRoot(root);
  TTransaction t(db_, false);
  bool found = key.empty() || FindKey(db_, root, key) != 0;
  t.Commit();
  return found;
}

void TRegistryStore::CreateKey(int root, const std::vector<std::string>& key) {
  CheckRoot(root);
  TTransaction t(db_, true);
  MakeKey(db_, root, key);
  t.Commit();
}

bool TRegistryStore::ReadValue(int root, const std::vector<std::string>& key, std::string_view name,
                               TRegistryValue& out) {
  CheckRoot(root);
  TTransaction t(db_, false);
  bool found = false;
  int64_t id = key.empty() ? RootId(root) : FindKey(db_, root, key);
  if (id != 0) {
    TStatement st(db_, "SELECT type, data FROM vals WHERE key = ?1 AND fold = ?2");
    st.Bind(1, id).Bind(2, Fold(name));
    if (st.Step()) {
      int64_t type = st.Int(0);
      out.Type = type == rtBinary ? rtBinary : type == rtDword ? rtDword : rtText;
      out.Data = st.Blob(1);
      found = true;
    }
  }
  t.Commit();
  return found;
}

void TRegistryStore::WriteValue(int root, const std::vector<std::string>& key, std::string_view name,
                                const TRegistryValue& value) {
  CheckRoot(root);
  TTransaction t(db_, true);
  int64_t id = MakeKey(db_, root, key);
  // A name already there keeps the spelling it was first written with.
  TStatement st(db_,
                "INSERT INTO vals(key, name, fold, type, data) VALUES(?1, ?2, ?3, ?4, ?5)"
                " ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data");
  st.Bind(1, id).Bind(2, name).Bind(3, Fold(name)).Bind(4, static_cast<int64_t>(value.Type)).Bind(5, value.Data);
  st.Run();
  t.Commit();
}

bool TRegistryStore::DeleteValue(int root, const std::vector<std::string>& key, std::string_view name) {
  CheckRoot(root);
  TTransaction t(db_, true);
  bool deleted = false;
  int64_t id = key.empty() ? RootId(root) : FindKey(db_, root, key);
  if (id != 0) {
    TStatement st(db_, "DELETE FROM vals WHERE key = ?1 AND fold = ?2");
    st.Bind(1, id).Bind(2, Fold(name));
    st.Run();
    deleted = sqlite3_changes(db_) > 0;
  }
  t.Commit();
  return deleted;
}

bool TRegistryStore::DeleteKey(int root, const std::vector<std::string>& key) {
  CheckRoot(root);
  if (key.empty()) return false;  // a root key stays
  TTransaction t(db_, true);
  int64_t id = FindKey(db_, root, key);
  if (id == 0) return false;
  const char* tree =
      "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id) ";
  TStatement values(db_, (std::string(tree) + "DELETE FROM vals WHERE key IN (SELECT id FROM tree)").c_str());
  values.Bind(1, id);
  values.Run();
  TStatement keys(db_, (std::string(tree) + "DELETE FROM keys WHERE id IN (SELECT id FROM tree)").c_str());
  keys.Bind(1, id);
  keys.Run();
  t.Commit();
  return true;
}

std::vector<std::string> TRegistryStore::SubKeys(int root, const std::vector<std::string>& key) {
  CheckRoot(root);
  TTransaction t(db_, false);
  std::vector<std::string> names;
  int64_t id = key.empty() ? RootId(root) : FindKey(db_, root, key);
  if (id != 0) {
    TStatement st(db_, "SELECT name FROM keys WHERE parent = ?1 ORDER BY fold, name");
    st.Bind(1, id);
    while (st.Step()) names.push_back(st.Blob(0));
  }
  t.Commit();
  return names;
}

}  // namespace kobu
