/*
 * Keeps a tree of values in memory, answers reads and ordered queries from it, and tells listeners
 * about writes. A write is checked, then finds the listeners concerned while the tree is still
 * old, swaps the subtrees with the child indexes kept in step, sends the events and last queues
 * the operations in the store, if there is one. Readers, windows and events share nodes with the
 * tree by pointer, so a node that someone else holds is cloned before it changes. A listener with
 * a query keeps a window of what it was last told, and its events are the difference from that.
 */
#include "rtdb/Database.h"

#include <algorithm>
#include <set>

#include "rtdb/PushId.h"

namespace glimora::rtdb {

// One replaced subtree.
struct Database::Change {
  const Path* at = nullptr;  // the write's path, held by the caller for as long as the change
  const Path& path() const { return *at; }
  NodePtr before;         // what was at `path` (no longer in the tree, so frozen)
  NodePtr after;          // what is there now
  int existedDepth = -1;  // deepest depth along `path` where a node existed before
  bool noop = false;      // removing what was not there
  std::size_t removedAt =
      0;  // removal: depth of the topmost node that went (empty ancestors go too)
  // Set when the write went through a leaf: the leaf's depth, and in the next field the priority
  // it had. With a number at a, writing a/b gives depth 1, and mutableAt turns that leaf into an
  // object.
  std::optional<std::size_t> leafAncestor;
  std::optional<Priority> ancestorPriority;
};

// What a query listener was last told. Once built, byKey finds a child and ordered gives its
// place; both hold the same children with the same order values, so change them only through
// insert, erase and clear.
struct Database::Window {
  struct Member {
    OrderValue value;
    NodePtr node;
  };
  struct Less {
    OrderBy by;
    bool operator()(const std::pair<OrderValue, std::string>& a,
                    const std::pair<OrderValue, std::string>& b) const {
      if (by != OrderBy::Key) {
        // Equal values fall back to the key, so (5, b) and (5, a) stand as a, b and remain two
        // entries. When ordering by key the value is ignored.
        if (int c = compare(a.first, b.first); c != 0) return c < 0;
      }
      return compareKeys(a.second, b.second) < 0;
    }
  };
  explicit Window(OrderBy by) : ordered(Less{by}) {}

  // The children of the first delivery, in query order, as the query returned them. Most
  // windows (a range looked at once, a listener whose range no write reaches) are never
  // searched by key, so the two maps below are built from this only when a write first
  // concerns the window. Invariant: `initial` is empty or both maps are.
  std::vector<RankedChild> initial;
  std::map<std::string, Member, KeyLess> byKey;
  std::set<std::pair<OrderValue, std::string>, Less> ordered;

  // Builds the maps from `initial`. Every use of the maps comes after it.
  void materialize() {
    if (initial.empty()) return;
    for (auto& c : initial)
      insert(std::move(c.key), {std::move(c.value), std::move(c.node)});
    initial.clear();
    initial.shrink_to_fit();
  }

  void insert(std::string key, Member m) {
    // Goes in first because the next line moves key and m away. Erase a key before inserting it
    // with another value: byKey would overwrite its entry, but ordered would keep the old pair
    // beside the new one.
    ordered.insert({m.value, key});
    byKey.insert_or_assign(std::move(key), std::move(m));
  }
  void erase(const std::string& key) {
    auto it = byKey.find(key);
    if (it == byKey.end()) return;
    ordered.erase({it->second.value, key});
    byKey.erase(it);
  }
  // The key just before this one in query order, or nothing when it comes first or is outside the
  // window. In (1, a), (3, c), (3, d) the answer for d is c.
  std::optional<std::string> previousKey(const std::string& key) const {
    auto it = byKey.find(key);
    if (it == byKey.end()) return std::nullopt;
    auto pos = ordered.find({it->second.value, key});
    if (pos == ordered.begin() || pos == ordered.end()) return std::nullopt;
    return std::prev(pos)->second;
  }
  void clear() {
    byKey.clear();
    ordered.clear();
  }
};

struct Database::Listener {
  ListenerId id = 0;
  Path path;
  QueryParams params;
  EventMask mask = 0;
  EventSink sink;
  std::unique_ptr<Window> window;  // queries only: what was last reported
};

// One level of a trie keyed by path segments. A write follows its own path down and so meets just
// the listeners above, at and below it. The pointers here do not own; listeners_ does.
struct Database::ListenerNode {
  std::map<std::string, std::unique_ptr<ListenerNode>> children;
  std::vector<Listener*> here;
};

// The changes of one write that concern one listener.
struct Database::Relevance {
  Listener* listener = nullptr;
  // An index into the write's paths and changes, which run in parallel. The paths of one write
  // never overlap, so at most one can be at or above a listener, and then the list below stays
  // empty.
  std::optional<std::size_t> atOrAbove;  // a change at the listener's path or above it
  std::vector<std::size_t> below;        // changes strictly below it
  // Children that may vanish through a change deeper inside them, as they were before.
  std::map<std::string, NodePtr, KeyLess> oldChildren;
};

namespace {

std::optional<std::string> previousChildKey(const NodePtr& parent, const std::string& key) {
  if (!parent) return std::nullopt;
  const auto& c = parent->children();
  auto it = c.find(key);
  if (it == c.end() || it == c.begin()) return std::nullopt;
  return std::prev(it)->first;
}

// The child at `key`. Pushed keys sort after every key already there, so the last child is
// looked at first: a new key for a list of a million children costs one comparison, not 20.
Node::Children::const_iterator findChild(const Node::Children& children, const std::string& key) {
  if (!children.empty() && children.key_comp()(children.rbegin()->first, key))
    return children.end();
  return children.find(key);
}

// Two of the `n` paths `at(i)` where one is or holds the other, if any. Sorted by their keys,
// a path that holds others is followed by one of them; paths already in order (a bulk load's)
// are not sorted again.
template <class PathAt>
std::optional<std::pair<std::size_t, std::size_t>> overlap(std::size_t n, PathAt at) {
  auto before = [&](std::size_t a, std::size_t b) { return at(a).keys() < at(b).keys(); };
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i)
    order[i] = i;
  if (!std::is_sorted(order.begin(), order.end(), before))
    std::sort(order.begin(), order.end(), before);
  // Once sorted, only neighbours need comparing. For b/c, a, b the order becomes a, b, b/c, that
  // is indexes 1, 2, 0, and the pair returned is (2, 0), the holder first. Equal paths also end up
  // side by side.
  for (std::size_t i = 1; i < n; ++i) {
    if (at(order[i - 1]).contains(at(order[i]))) return std::pair(order[i - 1], order[i]);
  }
  return std::nullopt;
}

const Node::Children& childrenOf(const NodePtr& node) {
  static const Node::Children empty;
  return node ? node->children() : empty;
}

bool startsWithPath(const std::string& s, const std::string& prefix) {
  if (prefix.empty()) return true;
  if (s.size() < prefix.size() || s.compare(0, prefix.size(), prefix) != 0) return false;
  // A prefix must end at a segment border: rooms covers rooms and rooms/7 but not rooms2.
  return s.size() == prefix.size() || s[prefix.size()] == '/';
}

}  // namespace

// The order matters: the tree is loaded first and the indexes are then built from it, so the first
// query already finds them complete. Without a file the database starts empty and lives in memory.
Result<std::shared_ptr<Database>> Database::open(Options options) {
  for (const auto& decl : options.indexes) {
    if (decl.childPath.isRoot()) {
      return Error{"database index " + decl.describe() + ": empty child key"};
    }
  }
  auto db = std::make_shared<Database>(Token{}, std::move(options));
  if (!db->options_.file.empty()) {
    auto store = Store::open(db->options_.file, db->options_.vfs);
    if (!store) return store.error();
    auto root = (*store)->load();
    if (!root) return root.error();
    db->store_ = std::move(*store);
    db->root_ = std::move(*root);
  }
  Path rootPath;
  db->rebuildIndexesBelow(rootPath);
  return db;
}

Database::Database(Token, Options options)
    : options_(std::move(options)), listenerTree_(std::make_unique<ListenerNode>()) {
  if (!options_.clock) options_.clock = systemMillis;
}

Database::~Database() {
  // Completions of the last writes may still refer to this object: let them finish first.
  store_.reset();
}

std::string Database::pushKey() {
  return PushIdGenerator::shared().next();
}

double Database::nowMs() const {
  return static_cast<double>(options_.clock());
}

Store::Stats Database::storeStats() const {
  return store_ ? store_->stats() : Store::Stats{};
}

void Database::flush() {
  if (store_) store_->flush();
}

void Database::close() {
  std::unique_ptr<Store> store;
  {
    // Only the hand-over happens under mutex_. Destroying the store commits what is queued, and a
    // completion that calls back into this object may need that lock. Reads go on working
    // afterwards, since root_ stays.
    std::lock_guard lock(mutex_);
    closed_ = true;
    store = std::move(store_);
  }
  store.reset();  // commits what is queued; the completions may use this object
}

Status Database::checkWritable() const {
  if (closed_) return Error{options_.name + " is closed"};
  std::lock_guard lock(failMutex_);
  if (!failed_.empty()) {
    return Error{options_.name + " refuses writes since a commit failed: " + failed_};
  }
  return Status::ok();
}

Status Database::checkSize(const Path& path, const NodePtr& value) const {
  std::size_t size = jsonSize(value);
  if (size > options_.maxValueBytes) {
    return Error{"value at \"" + path.toString() + "\" is " + std::to_string(size) +
                 " bytes, over the limit of " + std::to_string(options_.maxValueBytes) + " bytes"};
  }
  return Status::ok();
}

// The size is measured before the lock is taken, so a large value does not hold up other callers.
// When an error is returned, the completion is not called.
Status Database::set(const Path& path, NodePtr value, Completion done) {
  if (Status s = checkSize(path, value); !s) return s;
  std::lock_guard lock(mutex_);
  return applyLocked({path}, {std::move(value)}, std::move(done));
}

// Writes the values as one change: the limit applies to their sum, and one bad path refuses the
// whole update before the tree is touched. With a limit of 100 bytes, two values of 60 bytes fail
// here at 120 but pass in setEach, which measures each alone.
Status Database::update(const Path& base, std::vector<std::pair<Path, NodePtr>> values,
                        Completion done) {
  std::vector<Path> paths;
  std::vector<NodePtr> nodes;
  std::size_t total = 0;
  for (auto& [rel, node] : values) {
    Path full = base.concat(rel);
    if (full.size() > MAX_DEPTH) {
      return Error{"invalid path \"" + full.toString() + "\": deeper than " +
                   std::to_string(MAX_DEPTH) + " levels"};
    }
    total += jsonSize(node);
    paths.push_back(std::move(full));
    nodes.push_back(std::move(node));
  }
  if (total > options_.maxValueBytes) {
    return Error{"update at \"" + base.toString() + "\" is " + std::to_string(total) +
                 " bytes, over the limit of " + std::to_string(options_.maxValueBytes) + " bytes"};
  }
  if (auto o = overlap(paths.size(), [&](std::size_t i) -> const Path& { return paths[i]; })) {
    return Error{"update at \"" + base.toString() + "\": paths \"" + paths[o->first].toString() +
                 "\" and \"" + paths[o->second].toString() + "\" overlap"};
  }
  std::lock_guard lock(mutex_);
  return applyLocked(std::move(paths), std::move(nodes), std::move(done));
}

// The checks come before the first move, so after an error the caller still has its values intact.
// That is why checkWritable is called here and not through applyLocked, which would already have
// taken them.
Status Database::setEach(std::vector<std::pair<Path, NodePtr>>&& values, Completion done) {
  for (const auto& [path, node] : values) {
    if (Status s = checkSize(path, node); !s) return s;
  }
  auto pathAt = [&](std::size_t i) -> const Path& { return values[i].first; };
  if (auto o = overlap(values.size(), pathAt)) {
    return Error{"paths \"" + pathAt(o->first).toString() + "\" and \"" +
                 pathAt(o->second).toString() + "\" overlap"};
  }
  std::lock_guard lock(mutex_);
  if (Status s = checkWritable(); !s) return s;
  std::vector<Path> paths;
  std::vector<NodePtr> nodes;
  paths.reserve(values.size());
  nodes.reserve(values.size());
  for (auto& [path, node] : values) {
    paths.push_back(std::move(path));
    nodes.push_back(std::move(node));
  }
  values.clear();
  applyWritable(std::move(paths), std::move(nodes), std::move(done));
  return Status::ok();
}

// Compares and writes under one lock, so no other write can slip in between. A mismatch is false,
// not an error, and the completion is then not called. As the comparison comes before
// checkWritable, this holds for a closed database too.
Result<bool> Database::compareAndSet(const Path& path, const NodePtr& expected, NodePtr value,
                                     Completion done) {
  if (Status s = checkSize(path, value); !s) return Error{s.message()};
  std::lock_guard lock(mutex_);
  if (!equals(lookup(root_, path), expected)) return false;
  if (Status s = applyLocked({path}, {std::move(value)}, std::move(done)); !s)
    return Error{s.message()};
  return true;
}

Status Database::applyLocked(std::vector<Path> paths, std::vector<NodePtr> values,
                             Completion done) {
  if (Status s = checkWritable(); !s) return s;
  applyWritable(std::move(paths), std::move(values), std::move(done));
  return Status::ok();
}

void Database::applyWritable(std::vector<Path> paths, std::vector<NodePtr> values,
                             Completion done) {
  // Has to run on the old tree, because it keeps children that a removal may take away. The loop
  // below then applies all the paths before the first event is built, so a listener sees the
  // finished write and not half of it.
  std::vector<Relevance> relevance = collectRelevance(paths, values);
  std::vector<Change> changes;
  changes.reserve(paths.size());
  std::vector<StoreOp> ops;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    auto before = indexBefore(paths[i]);
    changes.push_back(applyOne(paths[i], values[i]));
    indexAfter(paths[i], before);
  }
  for (auto& r : relevance) {
    std::vector<Event> events;
    if (r.listener->params.isDefault()) {
      plainEvents(*r.listener, r, changes, events);
    } else {
      queryEvents(*r.listener, r, changes, events);
    }
    // Sinks run in the order of listener ids, with mutex_ held and before the commit is queued. An
    // event therefore says what is in the tree, not that it has reached the file.
    if (!events.empty()) r.listener->sink(std::move(events));
  }
  // The paths are not needed here any more: the store takes them over.
  ops.reserve(changes.size());
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const Change& c = changes[i];
    if (c.noop) continue;
    if (!c.after) {
      ops.push_back({paths[i].prefix(c.removedAt), nullptr, std::nullopt, std::nullopt});
    } else {
      ops.push_back({std::move(paths[i]), c.after, c.leafAncestor, c.ancestorPriority, !c.before});
    }
  }
  if (!store_) {
    if (done) done(Status::ok());
    return;
  }
  store_->enqueue(std::move(ops), [this, done = std::move(done)](const Status& s) {
    if (!s) {
      // Only the first failure is kept, and checkWritable refuses writes from then on. It is
      // stored before the completion runs, so a caller that learns of the failure finds later
      // writes refused. A separate mutex lets this happen without mutex_.
      std::lock_guard lock(failMutex_);
      if (failed_.empty()) failed_ = s.message();
    }
    if (done) done(s);
  });
}

// Returns the node at the given depth of the path, ready to be changed in place. On the way down
// from the root it creates missing nodes, turns leaves into objects that keep their priority, and
// clones nodes held elsewhere. A use count of 1 can be relied on because mutex_ is held and only
// the tree has the pointer. A removal that finds nothing must not get here, or empty objects would
// be left behind.
Node* Database::mutableAt(const Path& path, std::size_t depth) {
  NodePtr* slot = &root_;
  for (std::size_t d = 0;; ++d) {
    NodePtr& cur = *slot;
    if (!cur) {
      cur = Node::makeObject();
    } else if (!cur->isObject()) {
      auto obj = Node::makeObject();
      if (cur->priority()) obj->setPriority(*cur->priority());
      cur = std::move(obj);
    } else if (cur.use_count() > 1) {
      cur = cur->clone();  // someone holds it: it stays frozen for them
    }
    // Unique now, and created as a non-const Node.
    Node* node = const_cast<Node*>(cur.get());
    if (d == depth) return node;
    slot = &node->mutableChildren()[path[d]];
  }
}

// Replaces one subtree and records what the events and the store need. The chain holds the old
// node at each depth, null past the point where the path stops existing. These are plain pointers,
// so they are read before mutableAt runs, which may replace the nodes they point to.
Database::Change Database::applyOne(const Path& path, NodePtr value) {
  Change c;
  c.at = &path;
  const std::size_t n = path.size();
  std::vector<const Node*> chain(n + 1, nullptr);
  chain[0] = root_.get();
  if (n == 0) c.before = root_;
  for (std::size_t d = 0; d < n; ++d) {
    if (!chain[d] || !chain[d]->isObject()) break;
    const auto& children = chain[d]->children();
    auto it = findChild(children, path[d]);
    if (it == children.end()) break;
    chain[d + 1] = it->second.get();
    if (d + 1 == n) c.before = it->second;
  }
  for (std::size_t d = 0; d <= n && chain[d]; ++d)
    c.existedDepth = static_cast<int>(d);
  if (!value) {
    if (!c.before) {
      c.noop = true;
      return c;
    }
    // An ancestor whose only child goes is removed too. For a/b/c, where b holds only c and a
    // holds two children, t drops from 3 to 2: b is erased from a, and removedAt is 2. At 0 the
    // whole tree is gone.
    std::size_t t = n;
    while (t > 0 && chain[t - 1]->childCount() == 1)
      --t;
    c.removedAt = t;
    if (t == 0) {
      root_ = nullptr;
    } else {
      mutableAt(path, t - 1)->mutableChildren().erase(path[t - 1]);
    }
    return c;
  }
  for (std::size_t d = 0; d < n; ++d) {
    if (chain[d] && !chain[d]->isObject()) {
      c.leafAncestor = d;
      if (chain[d]->priority()) c.ancestorPriority = *chain[d]->priority();
    }
  }
  c.after = value;
  if (n == 0) {
    root_ = std::move(value);
  } else {
    // A pushed key sorts after every key there: with the end as the hint it goes in there at
    // once (any other key is looked up as without one).
    auto& children = mutableAt(path, n - 1)->mutableChildren();
    children.insert_or_assign(children.end(), path[n - 1], std::move(value));
  }
  return c;
}

// Walks each path down the trie. For a write to rooms/7/name, listeners at the root, rooms and
// rooms/7 note it as a change below them, while those at rooms/7/name or deeper note it as at or
// above. A listener reached by several paths still gets one entry.
std::vector<Database::Relevance> Database::collectRelevance(const std::vector<Path>& paths,
                                                            const std::vector<NodePtr>& values) {
  std::map<ListenerId, Relevance> found;
  auto entry = [&](Listener* l) -> Relevance& {
    Relevance& r = found[l->id];
    r.listener = l;
    return r;
  };
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const Path& q = paths[i];
    ListenerNode* node = listenerTree_.get();
    for (std::size_t d = 0; node; ++d) {
      for (Listener* l : node->here) {
        Relevance& r = entry(l);
        if (d == q.size()) {
          r.atOrAbove = i;
        } else {
          r.below.push_back(i);
          // A removal deeper inside a child may take the child with it: keep it as it was,
          // for the child-removed event.
          if (!values[i] && d + 1 < q.size() && (l->mask & CHILD_REMOVED_EVENTS) &&
              l->params.isDefault() && !r.oldChildren.count(q[d])) {
            // Needed only when the removal is two or more keys below the listener; for the child
            // itself the change keeps the old value. Holding the pointer also makes mutableAt
            // clone this child instead of altering it.
            r.oldChildren.emplace(q[d], lookup(root_, q.prefix(d + 1)));
          }
        }
      }
      if (d == q.size()) break;
      auto it = node->children.find(q[d]);
      node = it == node->children.end() ? nullptr : it->second.get();
    }
    if (!node) continue;
    // Listeners below the changed path.
    std::vector<ListenerNode*> stack;
    for (auto& [k, child] : node->children)
      stack.push_back(child.get());
    while (!stack.empty()) {
      ListenerNode* n = stack.back();
      stack.pop_back();
      for (Listener* l : n->here)
        entry(l).atOrAbove = i;
      for (auto& [k, child] : n->children)
        stack.push_back(child.get());
    }
  }
  std::vector<Relevance> out;
  out.reserve(found.size());
  for (auto& [id, r] : found)
    out.push_back(std::move(r));
  return out;
}

// The child events of one write for one listener, by kind; they go out removed first, then
// added, moved and changed, as far as the listener's mask asks for each.
struct Database::ChildEvents {
  std::vector<Event> removed, added, moved, changed;

  void appendTo(std::vector<Event>& out, EventMask mask) {
    auto take = [&](std::vector<Event>& v, EventMask bit) {
      if (mask & bit) {
        for (auto& e : v)
          out.push_back(std::move(e));
      }
    };
    take(removed, CHILD_REMOVED_EVENTS);
    take(added, CHILD_ADDED_EVENTS);
    take(moved, CHILD_MOVED_EVENTS);
    take(changed, CHILD_CHANGED_EVENTS);
  }
};

// One child of a query's window before and after a write (absent: outside the window).
struct Database::WindowDelta {
  std::string key;
  std::optional<Window::Member> before, after;
};

namespace {

// The child events between two versions of a location's value, in key order.
void diffChildren(const NodePtr& before, const NodePtr& now, std::vector<Event>& removed,
                  std::vector<Event>& added, std::vector<Event>& changed) {
  const auto& oc = childrenOf(before);
  const auto& nc = childrenOf(now);
  auto io = oc.begin();
  auto in = nc.begin();
  std::optional<std::string> prev;
  while (io != oc.end() || in != nc.end()) {
    // Both maps are in key order, so one pass merges them. From {a, b} to {b, c}: a is removed, b
    // is compared, and c is added with b before it. A removed key does not become prev, which
    // names a child of the new value.
    int cmp = io == oc.end() ? 1 : (in == nc.end() ? -1 : compareKeys(io->first, in->first));
    if (cmp < 0) {
      removed.push_back({EventType::ChildRemoved, {io->first, io->second, nullptr}, std::nullopt});
      ++io;
    } else if (cmp > 0) {
      added.push_back({EventType::ChildAdded, {in->first, in->second, nullptr}, prev});
      prev = in->first;
      ++in;
    } else {
      if (!equals(io->second, in->second)) {
        changed.push_back({EventType::ChildChanged, {in->first, in->second, nullptr}, prev});
      }
      prev = in->first;
      ++io;
      ++in;
    }
  }
}

}  // namespace

// Groups the changes by child, so a write to several places in one child yields one event for it.
// The result tells whether anything differs even when the mask asks for no child events, since the
// value event depends on it.
bool Database::childEventsBelow(const Listener& l, const Relevance& r,
                                const std::vector<Change>& changes, const NodePtr& now,
                                ChildEvents& events) const {
  const std::size_t a = l.path.size();
  std::map<std::string, std::vector<std::size_t>, KeyLess> byChild;
  for (std::size_t i : r.below)
    byChild[changes[i].path()[a]].push_back(i);
  bool anyChange = false;
  for (const auto& [key, idxs] : byChild) {
    bool differs = false;
    for (std::size_t i : idxs)
      differs = differs || !equals(changes[i].before, changes[i].after);
    if (!differs) continue;
    anyChange = true;
    if (!(l.mask & CHILD_EVENTS)) continue;
    // The first change saw the child as it was before the write. For a listener at rooms, if an
    // update writes rooms/7/a and rooms/7/b and 7 is new, the first change has depth 1 and the
    // second already 2; only the first shows that the child was added.
    const Change& first = changes[idxs.front()];
    // Compared as int because the depth is -1 for an empty tree, which would count as a huge
    // number if unsigned.
    bool existed = first.existedDepth >= static_cast<int>(a + 1);
    NodePtr child = now ? now->child(key) : nullptr;
    if (existed && !child) {
      NodePtr old;
      if (auto it = r.oldChildren.find(key); it != r.oldChildren.end()) {
        old = it->second;
      } else if (first.path().size() == a + 1) {
        old = first.before;
      }
      events.removed.push_back({EventType::ChildRemoved, {key, old, nullptr}, std::nullopt});
    } else if (!existed && child) {
      events.added.push_back(
          {EventType::ChildAdded, {key, child, nullptr}, previousChildKey(now, key)});
    } else if (child) {
      events.changed.push_back(
          {EventType::ChildChanged, {key, child, nullptr}, previousChildKey(now, key)});
    }
  }
  return anyChange;
}

void Database::plainEvents(Listener& l, const Relevance& r, const std::vector<Change>& changes,
                           std::vector<Event>& out) {
  ChildEvents events;
  NodePtr now;
  if (r.atOrAbove) {
    // Written at or above the location: compare its whole value.
    const Change& ch = changes[*r.atOrAbove];
    NodePtr before = lookup(ch.before, l.path, ch.path().size());
    now = lookup(ch.after, l.path, ch.path().size());
    if (equals(before, now)) return;
    if (l.mask & CHILD_EVENTS)
      diffChildren(before, now, events.removed, events.added, events.changed);
  } else {
    // Written below it: only the children written can have changed.
    now = lookup(root_, l.path);
    if (!childEventsBelow(l, r, changes, now, events)) return;
  }
  events.appendTo(out, l.mask);
  if (l.mask & VALUE_EVENTS)
    out.push_back({EventType::Value, {std::string(l.path.back()), now, nullptr}, std::nullopt});
}

// Runs the query again and compares the result with the window. If a window limited to two holds a
// and b and a is removed, c may move up: the deltas are a gone and c new, while an untouched b
// gives none.
std::vector<Database::WindowDelta> Database::requeriedDeltas(const Listener& l,
                                                             const NodePtr& node) const {
  const Window& w = *l.window;
  std::vector<WindowDelta> deltas;
  std::vector<RankedChild> fresh = evaluate(l.path, node, l.params);
  std::map<std::string, Window::Member, KeyLess> next;
  for (auto& c : fresh)
    next.emplace(std::move(c.key), Window::Member{std::move(c.value), std::move(c.node)});
  for (const auto& [key, m] : w.byKey) {
    auto it = next.find(key);
    // A written child has a new node, because the window's own pointer keeps the old one from
    // being altered in place. Equal pointers thus mean an unchanged child; different ones are
    // compared by value in windowEvents.
    if (it == next.end()) {
      deltas.push_back({key, m, std::nullopt});
    } else if (it->second.node != m.node) {
      deltas.push_back({key, m, it->second});
    }
  }
  for (auto& [key, m] : next) {
    if (!w.byKey.count(key)) deltas.push_back({key, std::nullopt, std::move(m)});
  }
  return deltas;
}

// For windows without a limit. There a child's own rank and key decide whether it belongs, so
// looking at the written children is enough and their siblings can be left alone.
std::vector<Database::WindowDelta> Database::deltasBelow(const Listener& l, const Relevance& r,
                                                         const std::vector<Change>& changes,
                                                         const NodePtr& node) {
  const Window& w = *l.window;
  const QueryParams& params = l.params;
  std::set<std::string, KeyLess> keys;
  for (std::size_t i : r.below)
    keys.insert(changes[i].path()[l.path.size()]);
  std::vector<WindowDelta> deltas;
  for (const auto& key : keys) {
    WindowDelta d{key, std::nullopt, std::nullopt};
    if (auto it = w.byKey.find(key); it != w.byKey.end()) d.before = it->second;
    NodePtr child = node ? node->child(key) : nullptr;
    if (child) {
      OrderValue v = rankOf(params, *child);
      if (inRange(params, v, key)) d.after = Window::Member{std::move(v), std::move(child)};
    }
    if (!d.before && !d.after) continue;
    if (d.before && d.after && d.before->node == d.after->node) continue;
    deltas.push_back(std::move(d));
  }
  return deltas;
}

// Needs the window already updated, since previous keys and the sort use the new order. When
// ordering by a child value, a child going from 5 to 9 gives a moved and a changed event; one that
// changes elsewhere gives only the changed event.
bool Database::windowEvents(const Window& w, const std::vector<WindowDelta>& deltas,
                            ChildEvents& events) {
  bool anyChange = false;
  for (const auto& d : deltas) {
    if (d.before && !d.after) {
      anyChange = true;
      events.removed.push_back(
          {EventType::ChildRemoved, {d.key, d.before->node, nullptr}, std::nullopt});
    } else if (!d.before && d.after) {
      anyChange = true;
      events.added.push_back({EventType::ChildAdded,
                              {d.key, d.after->node, nullptr, d.after->value},
                              w.previousKey(d.key)});
    } else if (d.before && d.after) {
      if (!(d.before->value == d.after->value)) {
        anyChange = true;
        events.moved.push_back({EventType::ChildMoved,
                                {d.key, d.after->node, nullptr, d.after->value},
                                w.previousKey(d.key)});
      }
      if (!equals(d.before->node, d.after->node)) {
        anyChange = true;
        events.changed.push_back({EventType::ChildChanged,
                                  {d.key, d.after->node, nullptr, d.after->value},
                                  w.previousKey(d.key)});
      }
    }
  }
  if (!anyChange) return false;
  // Within a kind, events follow query order.
  auto rank = [&](const Event& e) -> std::pair<OrderValue, std::string> {
    auto it = w.byKey.find(e.snapshot.key);
    return {it != w.byKey.end() ? it->second.value : OrderValue{}, e.snapshot.key};
  };
  auto sortByWindow = [&](std::vector<Event>& v) {
    Window::Less less = w.ordered.key_comp();
    std::stable_sort(v.begin(), v.end(),
                     [&](const Event& x, const Event& y) { return less(rank(x), rank(y)); });
  };
  // Removed events are not sorted: their children are no longer in the window to be ranked, so
  // they keep the order of the deltas.
  sortByWindow(events.added);
  sortByWindow(events.moved);
  sortByWindow(events.changed);
  return true;
}

void Database::queryEvents(Listener& l, const Relevance& r, const std::vector<Change>& changes,
                           std::vector<Event>& out) {
  Window& w = *l.window;
  w.materialize();
  NodePtr node = lookup(root_, l.path);
  // A write at or above the location, or into a limited window, may move any child in or out:
  // the query runs again. Otherwise only the children written can have changed.
  std::vector<WindowDelta> deltas = r.atOrAbove || l.params.limitKind != QueryParams::Limit::None
                                        ? requeriedDeltas(l, node)
                                        : deltasBelow(l, r, changes, node);
  // The deltas were taken against the old window; now it is brought up to date, with old entries
  // out before new ones go in.
  for (const auto& d : deltas)
    w.erase(d.key);
  for (const auto& d : deltas) {
    if (d.after) w.insert(d.key, *d.after);
  }
  ChildEvents events;
  if (!windowEvents(w, deltas, events)) return;
  events.appendTo(out, l.mask);
  if (l.mask & VALUE_EVENTS)
    out.push_back({EventType::Value, windowSnapshot(l.path, w), std::nullopt});
}

// Uses an index only when ordering by a child value and one exists for this location; otherwise
// the node is scanned. The index has to match the tree, which is why applyWritable updates the
// indexes before it builds events.
std::vector<RankedChild> Database::evaluate(const Path& path, const NodePtr& node,
                                            const QueryParams& params) const {
  if (params.orderBy == OrderBy::Child && node) {
    auto it = indexes_.find({path.toString(), params.childPath.toString()});
    if (it != indexes_.end()) return it->second.query(params);
  }
  return scanQuery(node, params);
}

// Builds an object holding only the window's children, with a separate list for the query order,
// which the object's own map does not keep. Works from whichever form the window is in. An empty
// window gives a null node and an empty list.
Snapshot Database::windowSnapshot(const Path& path, const Window& w) const {
  Snapshot s;
  s.key = std::string(path.back());
  auto order = std::make_shared<std::vector<std::string>>();
  if (!w.initial.empty()) {
    order->reserve(w.initial.size());
    auto obj = Node::makeObject();
    auto& children = obj->mutableChildren();
    for (const auto& c : w.initial) {
      order->push_back(c.key);
      children.emplace(c.key, c.node);
    }
    s.node = std::move(obj);
    s.order = std::move(order);
    return s;
  }
  order->reserve(w.ordered.size());
  for (const auto& [value, key] : w.ordered)
    order->push_back(key);
  if (!w.byKey.empty()) {
    auto obj = Node::makeObject();
    auto& children = obj->mutableChildren();
    for (const auto& [key, m] : w.byKey)
      children.emplace_hint(children.end(), key, m.node);
    s.node = std::move(obj);
  }
  s.order = std::move(order);
  return s;
}

// Hands out the tree's own node without copying its data. It does not change under the reader,
// because mutableAt clones a node that has a second holder.
NodePtr Database::get(const Path& path) const {
  std::lock_guard lock(mutex_);
  return lookup(root_, path);
}

Result<std::vector<RankedChild>> Database::query(const Path& path,
                                                 const QueryParams& params) const {
  if (Status s = params.validate(); !s) return Error{s.message()};
  std::lock_guard lock(mutex_);
  return evaluate(path, lookup(root_, path), params);
}

Result<Snapshot> Database::snapshot(const Path& path, const QueryParams& params) const {
  if (params.isDefault()) {
    std::lock_guard lock(mutex_);
    return Snapshot{std::string(path.back()), lookup(root_, path), nullptr};
  }
  auto children = query(path, params);
  if (!children) return children.error();
  Window w(params.orderBy);
  w.initial = std::move(*children);
  return windowSnapshot(path, w);
}

// The first delivery: the children present as added, then the value, as far as the mask asks. For
// a query it also creates the window that later writes are compared with, whatever the mask.
void Database::initialEvents(Listener& l, std::vector<Event>& out) {
  NodePtr node = lookup(root_, l.path);
  std::string ownKey(l.path.back());
  if (l.params.isDefault()) {
    if (l.mask & CHILD_ADDED_EVENTS) {
      std::optional<std::string> prev;
      for (const auto& [key, child] : childrenOf(node)) {
        out.push_back({EventType::ChildAdded, {key, child, nullptr}, prev});
        prev = key;
      }
    }
    if (l.mask & VALUE_EVENTS)
      out.push_back({EventType::Value, {ownKey, node, nullptr}, std::nullopt});
    return;
  }
  l.window = std::make_unique<Window>(l.params.orderBy);
  std::vector<RankedChild> children = evaluate(l.path, node, l.params);
  if (l.mask & CHILD_ADDED_EVENTS) {
    out.reserve(out.size() + children.size() + 1);
    // Points into the children vector, which may therefore be moved into the window only after
    // this loop.
    const std::string* prev = nullptr;
    for (const auto& c : children) {
      out.push_back({EventType::ChildAdded,
                     {c.key, c.node, nullptr, c.value},
                     prev ? std::optional<std::string>(*prev) : std::nullopt});
      prev = &c.key;
    }
  }
  l.window->initial = std::move(children);
  if (l.mask & VALUE_EVENTS)
    out.push_back({EventType::Value, windowSnapshot(l.path, *l.window), std::nullopt});
}

// Registers and sends the current state under one lock, so no write is missed or reported twice in
// between. The sink gets its first events before the caller has the id, and is not called when
// there is nothing to send.
Result<ListenerId> Database::listen(const Path& path, const QueryParams& params, EventMask mask,
                                    EventSink sink) {
  if (Status s = params.validate(); !s) return Error{s.message()};
  if (!sink) return Error{"a listener needs a sink"};
  std::lock_guard lock(mutex_);
  auto l = std::make_unique<Listener>();
  l->id = nextListener_++;
  l->path = path;
  l->params = params;
  l->mask = mask;
  l->sink = std::move(sink);
  ListenerNode* node = listenerTree_.get();
  for (const auto& key : path.keys()) {
    auto& child = node->children[key];
    if (!child) child = std::make_unique<ListenerNode>();
    node = child.get();
  }
  node->here.push_back(l.get());
  std::vector<Event> events;
  initialEvents(*l, events);
  if (!events.empty()) l->sink(std::move(events));
  ListenerId id = l->id;
  listeners_.emplace(id, std::move(l));
  return id;
}

// An unknown id is ignored, so a second call has no effect. The trail keeps pointers to keys
// inside the listener's own path, so the listener is destroyed last.
void Database::unlisten(ListenerId id) {
  std::lock_guard lock(mutex_);
  auto it = listeners_.find(id);
  if (it == listeners_.end()) return;
  Listener* l = it->second.get();
  std::vector<std::pair<ListenerNode*, const std::string*>> trail;
  ListenerNode* node = listenerTree_.get();
  for (const auto& key : l->path.keys()) {
    auto c = node->children.find(key);
    if (c == node->children.end()) break;
    trail.push_back({node, &key});
    node = c->second.get();
  }
  std::erase(node->here, l);
  // Drop trie nodes left with neither listeners nor children.
  while (!trail.empty() && node->here.empty() && node->children.empty()) {
    auto [parent, key] = trail.back();
    trail.pop_back();
    parent->children.erase(*key);
    node = parent;
  }
  listeners_.erase(it);
}

std::size_t Database::listenerCount() const {
  std::lock_guard lock(mutex_);
  return listeners_.size();
}

bool Database::hasIndex(const Path& path, const Path& childPath) const {
  std::lock_guard lock(mutex_);
  return indexes_.count({path.toString(), childPath.toString()}) > 0;
}

// For each declared index, the rank of the child that the write touches, read while the old value
// is still there. With the pattern rooms/$r and a write to rooms/7/x/score, child x of the index
// at rooms/7 is ranked. A slot stays empty when its index is not concerned or the child is new.
std::vector<std::optional<OrderValue>> Database::indexBefore(const Path& path) const {
  std::vector<std::optional<OrderValue>> before(options_.indexes.size());
  for (std::size_t i = 0; i < options_.indexes.size(); ++i) {
    const IndexDeclaration& s = options_.indexes[i];
    std::size_t m = s.pattern.size();
    if (m >= path.size() || !s.matches(path.prefix(m))) continue;
    NodePtr child = lookup(root_, path.prefix(m + 1));
    if (child) {
      QueryParams q;
      q.orderBy = OrderBy::Child;
      q.childPath = s.childPath;
      before[i] = rankOf(q, *child);
    }
  }
  return before;
}

// Brings the indexes in step with a write just applied, using the ranks that indexBefore took. A
// write below an indexed location touches one entry there. A write at or above it may replace
// everything indexed, so those indexes are built anew, once, after the loop.
void Database::indexAfter(const Path& path, const std::vector<std::optional<OrderValue>>& before) {
  bool rebuild = false;
  for (std::size_t i = 0; i < options_.indexes.size(); ++i) {
    const IndexDeclaration& s = options_.indexes[i];
    std::size_t m = s.pattern.size();
    if (m >= path.size()) {
      rebuild = rebuild || s.mayMatchBelow(path);
      continue;
    }
    Path at = path.prefix(m);
    if (!s.matches(at)) continue;
    std::pair<std::string, std::string> id{at.toString(), s.childPath.toString()};
    NodePtr node = lookup(root_, at);
    auto it = indexes_.find(id);
    if (!node || !node->isObject()) {
      if (it != indexes_.end()) indexes_.erase(it);
      continue;
    }
    if (it == indexes_.end()) {
      it = indexes_.emplace(id, ChildIndex(s.childPath)).first;
      it->second.build(node);
      continue;
    }
    std::optional<OrderValue> after;
    NodePtr child = node->child(path[m]);
    if (child) {
      QueryParams q;
      q.orderBy = OrderBy::Child;
      q.childPath = s.childPath;
      after = rankOf(q, *child);
    }
    // Even with an unchanged rank the child node may be new: the entry must hold it.
    it->second.update(path[m], before[i], after, child);
  }
  if (rebuild) rebuildIndexesBelow(path);
}

void Database::rebuildIndexesBelow(const Path& prefix) {
  std::string p = prefix.toString();
  for (auto it = indexes_.lower_bound({p, ""}); it != indexes_.end();) {
    if (!startsWithPath(it->first.first, p)) {
      // Other paths can lie between those wanted: rooms-x sorts before rooms/7, as '-' comes
      // before '/'. Such an entry is stepped over; only one that no longer begins with the same
      // text ends the loop.
      if (it->first.first.compare(0, p.size(), p) != 0) break;  // past every path with this prefix
      ++it;
      continue;
    }
    it = indexes_.erase(it);
  }
  NodePtr node = lookup(root_, prefix);
  for (const auto& s : options_.indexes) {
    if (!s.mayMatchBelow(prefix)) continue;
    Path at = prefix;
    buildIndexes(s, node, at);
  }
}

// Follows the pattern down and builds an index at each location it matches. A segment starting
// with $ stands for any key: rooms/$r over rooms with 7 and 8 gives two indexes if both are
// objects. The starting path must not be longer than the pattern, or the size test can never
// succeed.
void Database::buildIndexes(const IndexDeclaration& decl, const NodePtr& node, Path& at) {
  if (!node || !node->isObject()) return;
  if (at.size() == decl.pattern.size()) {
    auto [it, inserted] =
        indexes_.try_emplace({at.toString(), decl.childPath.toString()}, decl.childPath);
    if (inserted) it->second.build(node);
    return;
  }
  const std::string& seg = decl.pattern[at.size()];
  if (seg[0] == '$') {
    for (const auto& [key, child] : node->children()) {
      Path next = at.child(key);
      buildIndexes(decl, child, next);
    }
  } else if (NodePtr child = node->child(seg)) {
    Path next = at.child(seg);
    buildIndexes(decl, child, next);
  }
}

}  // namespace glimora::rtdb
