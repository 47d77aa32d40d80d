// A map that keeps its keys in insertion order (the part mesh map, result
// tables, dialog values). Assigning to an existing key keeps its place;
// erasing closes the gap.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

namespace halvane {

template <class Key, class Value, class Hash = std::hash<Key>>
class OrderedMap {
public:
    using value_type = std::pair<Key, Value>;
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<value_type> items) {
        for (const auto& item : items) insert_or_assign(item.first, item.second);
    }

    iterator begin() { return items_.begin(); }
    iterator end() { return items_.end(); }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }

    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    void clear() {
        items_.clear();
        index_.clear();
    }

    bool contains(const Key& key) const { return index_.count(key) != 0; }

    iterator find(const Key& key) {
        auto it = index_.find(key);
        return it == index_.end() ? items_.end() : items_.begin() + static_cast<ptrdiff_t>(it->second);
    }
    const_iterator find(const Key& key) const {
        auto it = index_.find(key);
        return it == index_.end() ? items_.end() : items_.begin() + static_cast<ptrdiff_t>(it->second);
    }

    Value& at(const Key& key) {
        auto it = index_.find(key);
        if (it == index_.end()) throw std::out_of_range("OrderedMap: no such key");
        return items_[it->second].second;
    }
    const Value& at(const Key& key) const {
        auto it = index_.find(key);
        if (it == index_.end()) throw std::out_of_range("OrderedMap: no such key");
        return items_[it->second].second;
    }

    // Inserts a default value at the end when the key is new.
    Value& operator[](const Key& key) {
        auto it = index_.find(key);
        if (it != index_.end()) return items_[it->second].second;
        index_.emplace(key, items_.size());
        items_.emplace_back(key, Value{});
        return items_.back().second;
    }

    Value& insert_or_assign(const Key& key, Value value) {
        auto it = index_.find(key);
        if (it != index_.end()) {
            items_[it->second].second = std::move(value);
            return items_[it->second].second;
        }
        index_.emplace(key, items_.size());
        items_.emplace_back(key, std::move(value));
        return items_.back().second;
    }

    bool erase(const Key& key) {
        auto it = index_.find(key);
        if (it == index_.end()) return false;
        size_t pos = it->second;
        items_.erase(items_.begin() + static_cast<ptrdiff_t>(pos));
        index_.erase(it);
        for (auto& entry : index_) {
            if (entry.second > pos) --entry.second;
        }
        return true;
    }

    std::vector<Key> keys() const {
        std::vector<Key> out;
        out.reserve(items_.size());
        for (const auto& item : items_) out.push_back(item.first);
        return out;
    }

    bool operator==(const OrderedMap& other) const { return items_ == other.items_; }

private:
    std::vector<value_type> items_;
    std::unordered_map<Key, size_t, Hash> index_;
};

}  // namespace halvane
