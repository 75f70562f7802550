#pragma once
// An insertion-ordered map whose key look-up ignores ASCII letter case. It is the object type of
// the project's JSON model: documents keep their member order, and "JobName" finds "jobname".
// Small maps search their members in order; from kIndexFrom members on, an index of the
// lower-cased names keeps look-up and insertion constant-time, so an object with tens of thousands
// of members (a hostile page frame, a large file) costs linear time, not quadratic.

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qx {

// True when a and b are equal apart from the case of ASCII letters.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) noexcept;
// `text` with its ASCII letters in lower case.
std::string AsciiLowerCase(std::string_view text);

struct AsciiCaseInsensitiveEqual {
  template <class A, class B>
  bool operator()(const A& a, const B& b) const noexcept {
    return EqualsIgnoringAsciiCase(a, b);
  }
};

template <class Key, class T, class IgnoredLess = std::less<Key>,
          class Allocator = std::allocator<std::pair<const Key, T>>>
struct CaseInsensitiveOrderedMap : std::vector<std::pair<const Key, T>, Allocator> {
  using key_type = Key;
  using mapped_type = T;
  using Container = std::vector<std::pair<const Key, T>, Allocator>;
  using iterator = typename Container::iterator;
  using const_iterator = typename Container::const_iterator;
  using size_type = typename Container::size_type;
  using value_type = typename Container::value_type;
  // Not transparent on purpose: the JSON library then converts every key to a string and calls
  // the overloads below.
  using key_compare = std::equal_to<Key>;

  CaseInsensitiveOrderedMap() noexcept(noexcept(Container())) : Container{} {}
  explicit CaseInsensitiveOrderedMap(const Allocator& alloc) noexcept(noexcept(Container(alloc)))
      : Container{alloc} {}
  template <class It>
  CaseInsensitiveOrderedMap(It first, It last, const Allocator& alloc = Allocator())
      : Container{alloc} {
    insert(first, last);
  }
  CaseInsensitiveOrderedMap(std::initializer_list<value_type> init,
                            const Allocator& alloc = Allocator())
      : Container{alloc} {
    insert(init.begin(), init.end());
  }

  // Documents have far fewer members per object: they never pay for an index.
  static constexpr size_type kIndexFrom = 128;

  CaseInsensitiveOrderedMap(const CaseInsensitiveOrderedMap& other) : Container(other) {
    Reindex();
  }
  CaseInsensitiveOrderedMap(CaseInsensitiveOrderedMap&&) noexcept = default;
  CaseInsensitiveOrderedMap& operator=(const CaseInsensitiveOrderedMap& other) {
    if (this != &other) {
      Container::operator=(other);
      Reindex();
    }
    return *this;
  }
  CaseInsensitiveOrderedMap& operator=(CaseInsensitiveOrderedMap&&) noexcept = default;
  ~CaseInsensitiveOrderedMap() = default;

  iterator find(const Key& key) { return FindName(key); }
  const_iterator find(const Key& key) const { return FindName(key); }
  // The same look-up by any text, without making a key of it first.
  iterator FindName(std::string_view name) {
    return this->begin() + (std::as_const(*this).FindName(name) - this->cbegin());
  }
  const_iterator FindName(std::string_view name) const {
    if (index_) {
      auto hit = index_->find(AsciiLowerCase(name));
      return hit == index_->end() ? this->end() : this->begin() + hit->second;
    }
    return std::find_if(this->begin(), this->end(), [&](const value_type& e) {
      return EqualsIgnoringAsciiCase(e.first, name);
    });
  }
  size_type count(const Key& key) const { return find(key) == this->end() ? 0 : 1; }
  bool contains(const Key& key) const { return find(key) != this->end(); }

  std::pair<iterator, bool> emplace(const Key& key, T&& t) {
    auto it = find(key);
    if (it != this->end()) return {it, false};
    Container::emplace_back(key, std::forward<T>(t));
    return {Appended(), true};
  }
  std::pair<iterator, bool> emplace(Key&& key, T&& t) {
    auto it = find(key);
    if (it != this->end()) return {it, false};
    Container::emplace_back(std::move(key), std::forward<T>(t));
    return {Appended(), true};
  }

  T& operator[](const Key& key) { return emplace(key, T{}).first->second; }
  const T& operator[](const Key& key) const { return at(key); }

  T& at(const Key& key) {
    auto it = find(key);
    if (it == this->end()) throw std::out_of_range("key not found");
    return it->second;
  }
  const T& at(const Key& key) const {
    auto it = find(key);
    if (it == this->end()) throw std::out_of_range("key not found");
    return it->second;
  }

  size_type erase(const Key& key) {
    auto it = find(key);
    if (it == this->end()) return 0;
    erase(it);
    return 1;
  }
  iterator erase(iterator pos) { return erase(pos, std::next(pos)); }
  iterator erase(iterator first, iterator last) {
    // The elements hold const keys, so they cannot be moved-assigned: rebuild in place.
    if (first == last) return first;
    const auto offset = std::distance(Container::begin(), first);
    const auto removed = std::distance(first, last);
    for (auto it = first; std::next(it, removed) != Container::end(); ++it) {
      it->~value_type();
      new (&*it) value_type{std::move(*std::next(it, removed))};
    }
    Container::resize(this->size() - static_cast<size_type>(removed));
    Reindex();
    return Container::begin() + offset;
  }
  void clear() noexcept {
    Container::clear();
    index_.reset();
  }
  // Appending or shrinking past the map's own members would bypass the index.
  void push_back(const value_type&) = delete;
  void emplace_back() = delete;
  void pop_back() = delete;
  void resize(size_type) = delete;

  std::pair<iterator, bool> insert(value_type&& value) {
    return emplace(value.first, std::move(value.second));
  }
  std::pair<iterator, bool> insert(const value_type& value) {
    auto it = find(value.first);
    if (it != this->end()) return {it, false};
    Container::push_back(value);
    return {Appended(), true};
  }
  template <class It>
  void insert(It first, It last) {
    for (auto it = first; it != last; ++it)
      insert(*it);
  }

 private:
  // Lower-cased name -> position; none while the map has fewer than kIndexFrom members.
  std::unique_ptr<std::unordered_map<std::string, size_type>> index_;

  iterator Appended() {
    if (index_)
      index_->emplace(AsciiLowerCase(this->back().first), this->size() - 1);
    else if (this->size() >= kIndexFrom)
      Reindex();
    return std::prev(this->end());
  }
  void Reindex() {
    index_.reset();
    if (this->size() < kIndexFrom) return;
    index_ = std::make_unique<std::unordered_map<std::string, size_type>>();
    index_->reserve(this->size());
    for (size_type i = 0; i < this->size(); ++i)
      index_->emplace(AsciiLowerCase(this->Container::operator[](i).first), i);
  }
};

}  // namespace qx
