#pragma once
// A weak link to a shared object: an item's link to its parent, to its tree and to itself. It
// never keeps its target alive, so a parent owning its children and the children linking back
// form no cycle of strong references.

#include <memory>

template <class T>
class MyWeakRef {
public:
    MyWeakRef() = default;  // links to nothing
    explicit MyWeakRef(const std::shared_ptr<T>& target) : mTarget(target) {}

    // The target while it is alive, the same object that was given; nullptr once the last strong
    // reference to it is gone (or for a link to nothing).
    std::shared_ptr<T> Value() const { return mTarget.lock(); }

private:
    std::weak_ptr<T> mTarget;
};
