// A SQLite VFS for tests that passes every file operation to the system's VFS and fails the
// ones a test picks: the n-th write, sync or truncate from now on, once or from then on.
// A store opened through it ("file:..." with its name, or a store's vfs option) sees the
// same errors a failing disk gives (SQLITE_IOERR_WRITE, _FSYNC, _TRUNCATE).
//
// Register one per name; it unregisters when destroyed. Counters are atomic: the stores
// call from their own threads.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <string>

namespace glimora::testing {

class FaultVfs {
 public:
  enum class Op { Write, Sync, Truncate };

  explicit FaultVfs(std::string name) : name_(std::move(name)) {
    real_ = sqlite3_vfs_find(nullptr);
    if (!real_) throw std::runtime_error("no default SQLite VFS");
    vfs_ = *real_;
    vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
    vfs_.zName = name_.c_str();
    vfs_.pAppData = this;
    vfs_.pNext = nullptr;
    vfs_.xOpen = &FaultVfs::open;
    if (sqlite3_vfs_register(&vfs_, 0) != SQLITE_OK) {
      throw std::runtime_error("cannot register SQLite VFS " + name_);
    }
  }
  ~FaultVfs() { sqlite3_vfs_unregister(&vfs_); }
  FaultVfs(const FaultVfs&) = delete;
  FaultVfs& operator=(const FaultVfs&) = delete;

  const std::string& name() const { return name_; }

  // Fails the `nth` operation of kind `op` from now on (1: the next one); with `sticky`, every
  // one after it too, as a disk that has gone bad does.
  void failAt(Op op, int nth, bool sticky = true) {
    Counter& c = counter(op);
    c.seen = 0;
    c.failFrom = nth;
    c.sticky = sticky;
  }
  // Every operation succeeds again.
  void heal() {
    for (Op op : {Op::Write, Op::Sync, Op::Truncate})
      counter(op).failFrom = 0;
  }
  // Operations of kind `op` since the last failAt for it (or since registration).
  int seen(Op op) { return counter(op).seen; }
  // Operations of kind `op` that were failed.
  int failed(Op op) { return counter(op).failed; }

 private:
  struct Counter {
    std::atomic<int> seen{0};
    std::atomic<int> failFrom{0};
    std::atomic<bool> sticky{true};
    std::atomic<int> failed{0};
  };
  struct File {
    sqlite3_file base;
    sqlite3_io_methods methods;
    FaultVfs* owner;
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
  };

  Counter& counter(Op op) {
    switch (op) {
      case Op::Write:
        return writes_;
      case Op::Sync:
        return syncs_;
      case Op::Truncate:
        return truncates_;
    }
    return writes_;
  }

  // True when this operation is to fail.
  bool strike(Op op) {
    Counter& c = counter(op);
    int n = ++c.seen;
    int from = c.failFrom;
    bool fail = from > 0 && (c.sticky ? n >= from : n == from);
    if (fail) ++c.failed;
    return fail;
  }

  static File* self(sqlite3_file* f) { return reinterpret_cast<File*>(f); }

  static int open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags,
                  int* outFlags) {
    auto* owner = static_cast<FaultVfs*>(vfs->pAppData);
    File* f = self(file);
    std::memset(f, 0, sizeof(File));
    int rc = owner->real_->xOpen(owner->real_, name, f->real(), flags, outFlags);
    if (rc != SQLITE_OK || !f->real()->pMethods) {
      f->base.pMethods = nullptr;
      return rc;
    }
    f->owner = owner;
    f->methods = *f->real()->pMethods;
    f->methods.xClose = [](sqlite3_file* x) {
      int rc = self(x)->real()->pMethods->xClose(self(x)->real());
      x->pMethods = nullptr;
      return rc;
    };
    f->methods.xRead = [](sqlite3_file* x, void* buf, int n, sqlite3_int64 off) {
      return self(x)->real()->pMethods->xRead(self(x)->real(), buf, n, off);
    };
    f->methods.xWrite = [](sqlite3_file* x, const void* buf, int n, sqlite3_int64 off) {
      if (self(x)->owner->strike(Op::Write)) return SQLITE_IOERR_WRITE;
      return self(x)->real()->pMethods->xWrite(self(x)->real(), buf, n, off);
    };
    f->methods.xTruncate = [](sqlite3_file* x, sqlite3_int64 size) {
      if (self(x)->owner->strike(Op::Truncate)) return SQLITE_IOERR_TRUNCATE;
      return self(x)->real()->pMethods->xTruncate(self(x)->real(), size);
    };
    f->methods.xSync = [](sqlite3_file* x, int flags) {
      if (self(x)->owner->strike(Op::Sync)) return SQLITE_IOERR_FSYNC;
      return self(x)->real()->pMethods->xSync(self(x)->real(), flags);
    };
    f->methods.xFileSize = [](sqlite3_file* x, sqlite3_int64* size) {
      return self(x)->real()->pMethods->xFileSize(self(x)->real(), size);
    };
    f->methods.xLock = [](sqlite3_file* x, int level) {
      return self(x)->real()->pMethods->xLock(self(x)->real(), level);
    };
    f->methods.xUnlock = [](sqlite3_file* x, int level) {
      return self(x)->real()->pMethods->xUnlock(self(x)->real(), level);
    };
    f->methods.xCheckReservedLock = [](sqlite3_file* x, int* out) {
      return self(x)->real()->pMethods->xCheckReservedLock(self(x)->real(), out);
    };
    f->methods.xFileControl = [](sqlite3_file* x, int op, void* arg) {
      return self(x)->real()->pMethods->xFileControl(self(x)->real(), op, arg);
    };
    f->methods.xSectorSize = [](sqlite3_file* x) {
      return self(x)->real()->pMethods->xSectorSize(self(x)->real());
    };
    f->methods.xDeviceCharacteristics = [](sqlite3_file* x) {
      return self(x)->real()->pMethods->xDeviceCharacteristics(self(x)->real());
    };
    if (f->methods.iVersion >= 2) {
      f->methods.xShmMap = [](sqlite3_file* x, int pg, int sz, int extend, void volatile** out) {
        return self(x)->real()->pMethods->xShmMap(self(x)->real(), pg, sz, extend, out);
      };
      f->methods.xShmLock = [](sqlite3_file* x, int offset, int n, int flags) {
        return self(x)->real()->pMethods->xShmLock(self(x)->real(), offset, n, flags);
      };
      f->methods.xShmBarrier = [](sqlite3_file* x) {
        self(x)->real()->pMethods->xShmBarrier(self(x)->real());
      };
      f->methods.xShmUnmap = [](sqlite3_file* x, int del) {
        return self(x)->real()->pMethods->xShmUnmap(self(x)->real(), del);
      };
    }
    if (f->methods.iVersion >= 3) {
      f->methods.xFetch = [](sqlite3_file* x, sqlite3_int64 off, int n, void** out) {
        return self(x)->real()->pMethods->xFetch(self(x)->real(), off, n, out);
      };
      f->methods.xUnfetch = [](sqlite3_file* x, sqlite3_int64 off, void* p) {
        return self(x)->real()->pMethods->xUnfetch(self(x)->real(), off, p);
      };
    }
    f->base.pMethods = &f->methods;
    return SQLITE_OK;
  }

  std::string name_;
  sqlite3_vfs* real_ = nullptr;
  sqlite3_vfs vfs_{};
  Counter writes_, syncs_, truncates_;
};

}  // namespace glimora::testing
