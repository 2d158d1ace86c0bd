// The same work done by the tools a user would pick instead, for side-by-side figures: a Redis
// server (geo search, appended writes) reached over loopback, and plain SQLite. Measuring only;
// nothing here is part of the game. `bench/peers/run` starts the server and prints the table.
//
//   glimora_peers geo PORT QUERIES         GEOADD the benchmark's 1,000,000 points, then
//                                          GEOSEARCH its 12 km circles
//   glimora_peers geo-query PORT QUERIES   the same circles again over the points loaded
//   glimora_peers redis-writes PORT N      N small SETs, pipelined, against an AOF server
//   glimora_peers sqlite-batch FILE N      N rows, 1,000 per transaction, WAL + FULL sync
//   glimora_peers sqlite-single FILE N     N rows, one transaction each
//
// Each prints "name value" lines: medians in microseconds or rates per second.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The benchmark's generator and area (bench_geo_query.cpp): the same points in the same order.
struct Lcg {
  std::uint64_t state;
  double next() {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<double>(state >> 11) / static_cast<double>(1ull << 53);
  }
};
constexpr int ENTRIES = 1000000;
constexpr double SOUTH = 8.0, NORTH = 35.0, WEST = 68.0, EAST = 97.0;

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double microsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// A minimal RESP client: commands out, replies read back and skipped or returned.
class Redis {
 public:
  explicit Redis(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0) throw std::runtime_error("socket failed");
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      throw std::runtime_error("cannot connect to redis on port " + std::to_string(port));
    }
  }
  ~Redis() { ::close(fd_); }
  Redis(const Redis&) = delete;
  Redis& operator=(const Redis&) = delete;

  static void append(std::string& out, const std::vector<std::string>& args) {
    out += "*" + std::to_string(args.size()) + "\r\n";
    for (const auto& a : args) {
      out += "$" + std::to_string(a.size()) + "\r\n";
      out += a;
      out += "\r\n";
    }
  }
  void send(const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
      ssize_t n = ::write(fd_, data.data() + sent, data.size() - sent);
      if (n <= 0) throw std::runtime_error("redis write failed");
      sent += static_cast<std::size_t>(n);
    }
  }
  // One reply, as a flat list of its leaves (integers and strings as text).
  std::vector<std::string> reply() {
    std::vector<std::string> leaves;
    readValue(leaves);
    return leaves;
  }
  std::vector<std::string> call(const std::vector<std::string>& args) {
    std::string out;
    append(out, args);
    send(out);
    return reply();
  }

 private:
  char byte() {
    if (pos_ == len_) {
      ssize_t n = ::read(fd_, buf_, sizeof buf_);
      if (n <= 0) throw std::runtime_error("redis closed the connection");
      len_ = static_cast<std::size_t>(n);
      pos_ = 0;
    }
    return buf_[pos_++];
  }
  std::string line() {
    std::string s;
    for (char c = byte(); c != '\r'; c = byte())
      s += c;
    byte();  // '\n'
    return s;
  }
  void readValue(std::vector<std::string>& leaves) {
    char type = byte();
    std::string head = line();
    switch (type) {
      case '+':
      case ':':
        leaves.push_back(head);
        return;
      case '-':
        throw std::runtime_error("redis: " + head);
      case '$': {
        long n = std::stol(head);
        if (n < 0) return;
        std::string s;
        for (long i = 0; i < n; ++i)
          s += byte();
        byte(), byte();
        leaves.push_back(std::move(s));
        return;
      }
      case '*': {
        long n = std::stol(head);
        for (long i = 0; i < n; ++i)
          readValue(leaves);
        return;
      }
      default:
        throw std::runtime_error("redis sent an unknown reply");
    }
  }

  int fd_ = -1;
  char buf_[1 << 16];
  std::size_t pos_ = 0, len_ = 0;
};

std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

void geoLoad(Redis& redis) {
  redis.call({"DEL", "bench"});
  Lcg rng{20201025};
  constexpr int PER_COMMAND = 1000;
  for (int i = 0; i < ENTRIES; i += PER_COMMAND) {
    std::vector<std::string> args{"GEOADD", "bench"};
    for (int k = i; k < i + PER_COMMAND && k < ENTRIES; ++k) {
      double latitude = SOUTH + rng.next() * (NORTH - SOUTH);
      double longitude = WEST + rng.next() * (EAST - WEST);
      args.push_back(number(longitude));
      args.push_back(number(latitude));
      args.push_back(std::to_string(k));
    }
    redis.call(args);
  }
}

int geoQuery(Redis& redis, int queries) {
  // Server-side time of every command from here on.
  redis.call({"CONFIG", "SET", "slowlog-log-slower-than", "0"});
  redis.call({"CONFIG", "SET", "slowlog-max-len", std::to_string(queries + 16)});
  redis.call({"SLOWLOG", "RESET"});
  Lcg centres{7};
  std::vector<double> client;
  std::vector<double> found;
  for (int q = 0; q < queries; ++q) {
    double latitude = SOUTH + 0.2 + centres.next() * (NORTH - SOUTH - 0.4);
    double longitude = WEST + 0.2 + centres.next() * (EAST - WEST - 0.4);
    auto start = Clock::now();
    auto members = redis.call({"GEOSEARCH", "bench", "FROMLONLAT", number(longitude),
                               number(latitude), "BYRADIUS", "12", "km", "WITHCOORD"});
    client.push_back(microsSince(start));
    found.push_back(static_cast<double>(members.size() / 3));
  }
  // Entries: id, time, duration (µs), then the command's arguments and client fields.
  std::string out;
  Redis::append(out, {"SLOWLOG", "GET", std::to_string(queries + 16)});
  redis.send(out);
  std::vector<double> server;
  {
    // Parse the nested reply by hand: each entry's third field is its duration.
    auto leaves = redis.reply();
    for (std::size_t i = 0; i + 3 < leaves.size(); ++i) {
      if (leaves[i + 3] == "GEOSEARCH") server.push_back(std::stod(leaves[i + 2]));
    }
  }
  std::printf("geo_server_us %.1f\n", median(server));
  std::printf("geo_client_us %.1f\n", median(client));
  std::printf("geo_found %.1f\n", median(found));
  std::printf("geo_queries %zu\n", server.size());
  return 0;
}

int geo(int port, int queries, bool load) {
  Redis redis(port);
  if (load) geoLoad(redis);
  return geoQuery(redis, queries);
}

int redisWrites(int port, int n) {
  Redis redis(port);
  std::vector<double> rates;
  for (int run = 0; run < 5; ++run) {
    redis.call({"FLUSHALL"});
    std::string out;
    for (int i = 0; i < n; ++i) {
      Redis::append(out, {"SET", "bulk:" + std::to_string(run) + ":" + std::to_string(i),
                          "{\"n\":" + std::to_string(i) + "}"});
    }
    auto start = Clock::now();
    redis.send(out);
    for (int i = 0; i < n; ++i)
      redis.reply();
    rates.push_back(n / (microsSince(start) / 1e6));
  }
  std::printf("redis_aof_writes_per_s %.0f\n", median(rates));
  return 0;
}

void must(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
  }
}

// The rows a push of {"n": i} leaves: one number leaf under a fresh 20-character key.
struct SqliteFile {
  sqlite3* db = nullptr;
  sqlite3_stmt* insert = nullptr;
  explicit SqliteFile(const std::string& file) {
    std::remove(file.c_str());
    must(sqlite3_open(file.c_str(), &db), db, "open");
    must(sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr), db, "wal");
    must(sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr), db, "sync");
    must(sqlite3_exec(db,
                      "CREATE TABLE nodes(path TEXT PRIMARY KEY, kind INTEGER NOT NULL, value, "
                      "priority) WITHOUT ROWID",
                      nullptr, nullptr, nullptr),
         db, "create");
    must(sqlite3_prepare_v2(db, "INSERT INTO nodes VALUES (?1, 2, ?2, NULL)", -1, &insert, nullptr),
         db, "prepare");
  }
  ~SqliteFile() {
    sqlite3_finalize(insert);
    sqlite3_close(db);
  }
  void row(int i) {
    char path[64];
    std::snprintf(path, sizeof path, "bulk/-Nk%012dxyzAB/n", i);
    sqlite3_bind_text(insert, 1, path, -1, SQLITE_STATIC);
    sqlite3_bind_double(insert, 2, i);
    must(sqlite3_step(insert), db, "insert");
    sqlite3_reset(insert);
  }
};

int sqliteRuns(const std::string& file, int n, int perTransaction, const char* name) {
  std::vector<double> values;
  for (int run = 0; run < 5; ++run) {
    // Creating the file counts, as it does for the project's runs.
    auto start = Clock::now();
    SqliteFile f(file);
    for (int i = 0; i < n; i += perTransaction) {
      must(sqlite3_exec(f.db, "BEGIN", nullptr, nullptr, nullptr), f.db, "begin");
      for (int k = i; k < i + perTransaction && k < n; ++k)
        f.row(k);
      must(sqlite3_exec(f.db, "COMMIT", nullptr, nullptr, nullptr), f.db, "commit");
    }
    double us = microsSince(start);
    values.push_back(perTransaction == 1 ? us / n : n / (us / 1e6));
  }
  std::printf("%s %.1f\n", name, median(values));
  std::remove(file.c_str());
  std::remove((file + "-wal").c_str());
  std::remove((file + "-shm").c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 4) {
      std::string what = argv[1];
      int n = std::atoi(argv[3]);
      if (what == "geo") return geo(std::atoi(argv[2]), n, true);
      if (what == "geo-query") return geo(std::atoi(argv[2]), n, false);
      if (what == "redis-writes") return redisWrites(std::atoi(argv[2]), n);
      if (what == "sqlite-batch") return sqliteRuns(argv[2], n, 1000, "sqlite_batch_rows_per_s");
      if (what == "sqlite-single") return sqliteRuns(argv[2], n, 1, "sqlite_single_us");
    }
    std::fprintf(stderr,
                 "usage: glimora_peers geo|geo-query|redis-writes PORT N | "
                 "sqlite-batch|sqlite-single FILE N\n");
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "glimora_peers: %s\n", e.what());
    return 2;
  }
}
