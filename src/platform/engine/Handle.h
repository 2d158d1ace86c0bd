// Weak handles: the only way to keep a reference to a scene object or component across frames.
//
// A handle never keeps its target alive. Once the target is destroyed (at the end of the frame
// in which destroy was asked for, or at once by destroyImmediate), the handle reads as gone:
// `get()` is null, `!handle` is true and `handle == nullptr` holds. Copying is cheap. Main thread
// only.
//
// `->` and `*` on a gone handle are programming errors: they throw std::logic_error naming the
// target type instead of dereferencing null. Check `if (handle)` or use `get()` when the target
// may be gone.
#pragma once

#include <concepts>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>

namespace glimora::engine {

namespace detail {
// Readable name of a type for error messages ("glimora::fx::Light").
std::string typeName(const std::type_info& type);
}  // namespace detail

// Objects that outlive their destruction for a moment (memory kept to the end of the frame)
// say so through `gone()`; a handle treats them as gone at once.
template <class T>
concept ReportsGone = requires(const T& t) {
  { t.gone() } -> std::convertible_to<bool>;
};

template <class T>
class Handle {
 public:
  Handle() = default;
  Handle(std::nullptr_t) {}
  explicit Handle(const std::shared_ptr<T>& target) : target_(target) {}
  template <class U>
  requires std::is_convertible_v<U*, T*> Handle(const Handle<U>& other) : target_(other.weak()) {}

  T* get() const {
    T* p = target_.lock().get();
    if constexpr (ReportsGone<T>) {
      if (p && p->gone()) return nullptr;
    }
    return p;
  }
  T* operator->() const { return checked(); }
  T& operator*() const { return *checked(); }
  explicit operator bool() const { return alive(); }
  bool alive() const { return get() != nullptr; }

  friend bool operator==(const Handle& h, std::nullptr_t) { return !h.alive(); }
  template <class U>
  friend bool operator==(const Handle& a, const Handle<U>& b) {
    return a.get() == b.get();
  }
  const std::weak_ptr<T>& weak() const { return target_; }

 private:
  T* checked() const {
    T* p = get();
    if (!p)
      throw std::logic_error("used a handle to a " + detail::typeName(typeid(T)) + " that is gone");
    return p;
  }

  std::weak_ptr<T> target_;
};

// A handle to T when the target is a T (or derives from it); an empty handle otherwise.
template <class T, class U>
Handle<T> handleCast(const Handle<U>& h) {
  return Handle<T>(std::dynamic_pointer_cast<T>(h.weak().lock()));
}

}  // namespace glimora::engine
