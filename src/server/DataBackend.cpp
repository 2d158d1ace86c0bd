#include "server/DataBackend.h"

#include "platform/cloud/Database.h"

namespace glimora::server {
namespace {

class EngineStore : public DataStore {
 public:
  explicit EngineStore(std::shared_ptr<rtdb::Database> engine) : engine_(std::move(engine)) {}

  rtdb::Result<rtdb::Snapshot> snapshot(const rtdb::Path& path,
                                        const rtdb::QueryParams& params) override {
    return engine_->snapshot(path, params);
  }
  rtdb::NodePtr root() override { return engine_->get(rtdb::Path()); }

  rtdb::Status update(const rtdb::Path& base,
                      std::vector<std::pair<rtdb::Path, rtdb::NodePtr>> values,
                      const WriteCheck& check, rtdb::Completion done) override {
    std::lock_guard lock(writeMutex_);
    if (check) {
      if (rtdb::Status s = check(engine_->get(rtdb::Path())); !s) return s;
    }
    return engine_->update(base, std::move(values), std::move(done));
  }

  rtdb::Status set(const rtdb::Path& path, rtdb::NodePtr value, const WriteCheck& check,
                   rtdb::Completion done) override {
    std::lock_guard lock(writeMutex_);
    if (check) {
      if (rtdb::Status s = check(engine_->get(rtdb::Path())); !s) return s;
    }
    return engine_->set(path, std::move(value), std::move(done));
  }

  rtdb::Result<bool> compareAndSet(const rtdb::Path& path, const rtdb::NodePtr& expected,
                                   rtdb::NodePtr value, const WriteCheck& check,
                                   rtdb::NodePtr& current, rtdb::Completion done) override {
    std::lock_guard lock(writeMutex_);
    current = engine_->get(path);
    if (!rtdb::equals(current, expected)) return false;
    if (check) {
      if (rtdb::Status s = check(engine_->get(rtdb::Path())); !s) return rtdb::Error{s.message()};
    }
    return engine_->compareAndSet(path, expected, std::move(value), std::move(done));
  }

  rtdb::Result<rtdb::ListenerId> listen(const rtdb::Path& path, const rtdb::QueryParams& params,
                                        rtdb::EventMask mask, rtdb::EventSink sink) override {
    return engine_->listen(path, params, mask, std::move(sink));
  }
  void unlisten(rtdb::ListenerId id) override { engine_->unlisten(id); }
  double nowMs() override { return engine_->nowMs(); }
  void flush() override { engine_->flush(); }

 private:
  std::shared_ptr<rtdb::Database> engine_;
  std::mutex writeMutex_;
};

}  // namespace

std::shared_ptr<DataStore> engineStore(std::shared_ptr<rtdb::Database> engine) {
  return std::make_shared<EngineStore>(std::move(engine));
}

rtdb::Result<std::shared_ptr<EngineBackend>> EngineBackend::open(
    const std::vector<std::string>& names) {
  auto backend = std::make_shared<EngineBackend>();
  for (const auto& name : names) {
    auto engine = cloud::Database::openEngine("embedded:" + name);
    if (!engine) return engine.error();
    backend->stores_.emplace_back(name, engineStore(*engine));
  }
  return backend;
}

std::shared_ptr<DataStore> EngineBackend::find(const std::string& name) {
  for (auto& [n, store] : stores_) {
    if (n == name) return store;
  }
  return nullptr;
}

std::vector<std::string> EngineBackend::names() const {
  std::vector<std::string> out;
  for (const auto& [n, store] : stores_)
    out.push_back(n);
  return out;
}

}  // namespace glimora::server
