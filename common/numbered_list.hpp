// Orvel common — NumberedList, the number-keyed resource list.
//
// Keeps records in creation order (iteration follows it; libraries rely on
// that) and an index beside the list so that a lookup does not walk it.
// Adding a number that is present replaces that node's record in place.
// The list does not own the records: a library frees a record before
// removing its node.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace orvel {

template <typename Record>
class NumberedList {
public:
    struct Node {
        int32_t number;
        Record* record;
        Node* next;
        Node* prev;
    };

    NumberedList() = default;
    NumberedList(const NumberedList&) = delete;
    NumberedList& operator=(const NumberedList&) = delete;
    ~NumberedList() { Clear(); }

    // The record of a number, or null.
    Record* Find(int32_t number) const {
        auto it = index_.find(number);
        return it == index_.end() ? nullptr : it->second->record;
    }
    bool Contains(int32_t number) const { return index_.count(number) != 0; }

    // Append a number at the tail, or replace the record of a present number
    // (the node keeps its place).
    void Add(int32_t number, Record* record) {
        auto it = index_.find(number);
        if (it != index_.end()) {
            it->second->record = record;
            return;
        }
        Node* node = new Node{number, record, nullptr, tail_};
        if (tail_) tail_->next = node; else head_ = node;
        tail_ = node;
        index_.emplace(number, node);
    }

    // Unlink a number's node; returns its record (null when absent).
    Record* Remove(int32_t number) {
        auto it = index_.find(number);
        if (it == index_.end()) return nullptr;
        Node* node = it->second;
        index_.erase(it);
        if (node->prev) node->prev->next = node->next; else head_ = node->next;
        if (node->next) node->next->prev = node->prev; else tail_ = node->prev;
        Record* record = node->record;
        delete node;
        return record;
    }

    // Drop every node (records are not freed).
    void Clear() {
        for (Node* n = head_; n;) { Node* next = n->next; delete n; n = next; }
        head_ = tail_ = nullptr;
        index_.clear();
    }

    std::size_t Count() const { return index_.size(); }
    Node* Head() const { return head_; }
    Node* Tail() const { return tail_; }

    // Iteration in creation order; safe against removal of the current node
    // when the caller takes next before acting.
    template <typename F>
    void ForEach(F&& f) const {
        for (Node* n = head_; n;) { Node* next = n->next; f(n->number, n->record); n = next; }
    }

private:
    Node* head_ = nullptr;
    Node* tail_ = nullptr;
    std::unordered_map<int32_t, Node*> index_;
};

}  // namespace orvel
