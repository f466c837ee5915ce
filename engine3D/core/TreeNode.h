#pragma once

#include <algorithm>
#include <vector>

#include "engine3D/core/ReCreator.h"

// Parent and children links of a tree of T (T derives from CTreeNode<T, N>).
// Children are kept in insertion order and are not owned through the links:
// DeleteTree frees a subtree. Links never dangle: a node leaving the tree,
// by deletion too, takes its links with it.
template <class T, int N>
class CTreeNode : public CUnCreateNamed<N> {
public:
    CTreeNode() = default;
    // A copy starts unlinked.
    CTreeNode(const CTreeNode& other) : CUnCreateNamed<N>(other) {}
    CTreeNode& operator=(const CTreeNode& other) {
        CUnCreateNamed<N>::operator=(other);
        return *this;
    }

    ~CTreeNode() override {
        if (parent) std::erase(parent->children, linkedAs);
        for (T* child : children) child->parent = nullptr;
    }

    // Deletes every child's subtree in order, then this node.
    virtual void DeleteTree() {
        BrakeLinkToParent();
        std::vector<T*> list;
        list.swap(children);
        for (T* child : list) {
            child->parent = nullptr;
            child->DeleteTree();
        }
        // Links do not own (callers link nodes they hold themselves): a node made with new is freed here.
        delete this;
    }

    // Appends child, taking it from its previous parent (this one included,
    // which moves it to the end).
    void AddChild(T* child) {
        if (child->parent) std::erase(child->parent->children, child);
        children.push_back(child);
        child->parent = Self();
        static_cast<CTreeNode*>(child)->linkedAs = child;
    }

    void SetParent(T* p) {
        if (parent) std::erase(parent->children, Self());
        parent = p;
        if (p) {
            p->children.push_back(Self());
            linkedAs = Self();
        }
    }

    void BrakeLinkToParent() {
        if (parent) std::erase(parent->children, Self());
        parent = nullptr;
    }

    void BrakeLinkToChild(int i) {
        children[i]->parent = nullptr;
        children.erase(children.begin() + i);
    }

    void BrakeLinksToAllChildren() {
        for (T* child : children) child->parent = nullptr;
        children.clear();
    }

    unsigned long NumChildren() const { return static_cast<unsigned long>(children.size()); }
    // i must be below NumChildren().
    T* GetChild(unsigned long i) const { return children[i]; }
    typename std::vector<T*>::iterator FirstChild() { return children.begin(); }
    typename std::vector<T*>::iterator LastChild() { return children.end(); }

    T* parent = nullptr;
    std::vector<T*> children;

private:
    T* Self() { return static_cast<T*>(this); }

    // This node as its parent lists it; kept so that the destructor, which
    // runs after T is gone, finds the entry without converting this.
    T* linkedAs = nullptr;
};
