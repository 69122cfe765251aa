#pragma once
// A table keyed by names whose keys compare ignoring case (Unicode case folding): "Window1" and
// "WINDOW1" name one entry. Entries keep the order in which their keys were first stored; storing
// under a key that is already present replaces the value and keeps the key's first spelling and
// its place.

#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/RuntimeException.h"
#include "platform/Text.h"

// Reading or removing a key that the table does not hold.
class KeyNotFoundException : public RuntimeException {
public:
    using RuntimeException::RuntimeException;
};

template <class V>
class TextDict {
public:
    TextDict() = default;
    // Stores the pairs in order, later pairs replacing the values of equal keys before them.
    TextDict(std::initializer_list<std::pair<std::string, V>> pairs) {
        for (const auto& [key, value] : pairs) {
            SetValue(key, value);
        }
    }

    size_t Count() const noexcept { return mEntries.size(); }

    void Clear() {
        mEntries.clear();
        mIndexByFoldedKey.clear();
    }

    bool HasKey(std::string_view key) const { return mIndexByFoldedKey.contains(Strings::FoldCase(key)); }

    // The key of the entry at index (0 .. Count - 1) as first stored; OutOfBoundsException else.
    const std::string& Key(size_t index) const {
        if (index >= mEntries.size()) {
            throw OutOfBoundsException("TextDict.Key: index " + std::to_string(index) + " out of bounds");
        }
        return mEntries[index].first;
    }

    // Raises KeyNotFoundException when the key is not present.
    void Remove(std::string_view key) {
        const auto found = mIndexByFoldedKey.find(Strings::FoldCase(key));
        if (found == mIndexByFoldedKey.end()) {
            throw KeyNotFoundException("TextDict.Remove: no entry \"" + std::string(key) + "\"");
        }
        const size_t removed = found->second;
        mIndexByFoldedKey.erase(found);
        mEntries.erase(mEntries.begin() + static_cast<std::ptrdiff_t>(removed));
        for (auto& [folded, index] : mIndexByFoldedKey) {
            if (index > removed) {
                --index;
            }
        }
    }

    // Raises KeyNotFoundException when the key is not present.
    const V& Value(std::string_view key) const {
        if (const V* value = find(key)) {
            return *value;
        }
        throw KeyNotFoundException("TextDict.Value: no entry \"" + std::string(key) + "\"");
    }

    // The value under key, or defaultValue when the key is not present.
    V Lookup(std::string_view key, V defaultValue) const {
        const V* value = find(key);
        return value ? *value : std::move(defaultValue);
    }

    void SetValue(std::string_view key, V value) {
        const auto [found, isNew] = mIndexByFoldedKey.try_emplace(Strings::FoldCase(key), mEntries.size());
        if (isNew) {
            mEntries.emplace_back(std::string(key), std::move(value));
        } else {
            mEntries[found->second].second = std::move(value);
        }
    }

    // Keys and values in entry order.
    std::vector<std::string> Keys() const {
        std::vector<std::string> keys;
        keys.reserve(mEntries.size());
        for (const auto& entry : mEntries) {
            keys.push_back(entry.first);
        }
        return keys;
    }
    std::vector<V> Values() const {
        std::vector<V> values;
        values.reserve(mEntries.size());
        for (const auto& entry : mEntries) {
            values.push_back(entry.second);
        }
        return values;
    }

private:
    const V* find(std::string_view key) const {
        const auto found = mIndexByFoldedKey.find(Strings::FoldCase(key));
        return found == mIndexByFoldedKey.end() ? nullptr : &mEntries[found->second].second;
    }

    std::vector<std::pair<std::string, V>> mEntries;
    std::unordered_map<std::string, size_t> mIndexByFoldedKey;
};
