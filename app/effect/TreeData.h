#pragma once

#include <memory>
#include <string>
#include <vector>

namespace vy {

// The payload of a tree node.
class TrData {
public:
    virtual ~TrData() = default;
    virtual std::string GetName() const = 0;
    virtual void SetName(const std::string& name) = 0;
    virtual std::string GetPath() const = 0;
    virtual void SetPath(const std::string& path) = 0;
    // Same path, without regard to case.
    virtual bool IsSamePath(const TrData& other) const = 0;
    virtual std::unique_ptr<TrData> Clone() const = 0;
};

// A node of a tree of payloads: a group (a name, no payload) or an item (a
// payload). Nodes own their children; a node's address is its identity for
// the views, so children are never moved once added.
class CTreeData {
public:
    explicit CTreeData(std::string name = {}, CTreeData* parent = nullptr);
    virtual ~CTreeData();
    CTreeData(const CTreeData&) = delete;
    CTreeData& operator=(const CTreeData&) = delete;

    // False without a payload.
    virtual bool IsSamePath(const TrData& other) const;
    // The payload's, else the node's own name.
    virtual std::string GetName() const;
    virtual void SetName(const std::string& name);
    // The payload's, else none.
    virtual std::string GetPath() const;
    virtual void SetPath(const std::string& path);
    // The payload's path, else the node's name.
    std::string PathOrName() const;

    // A new child holding a copy of `payload`; a child with the same path is
    // not added twice (that child is returned).
    virtual CTreeData* AddChild(const TrData& payload);
    CTreeData* AddGroup(const std::string& name);
    void ClearChildren() { m_children.clear(); }

    const TrData* Payload() const { return m_payload.get(); }
    CTreeData* Parent() const { return m_parent; }
    const std::vector<std::unique_ptr<CTreeData>>& Children() const { return m_children; }
    // The sibling after this node, or null.
    CTreeData* NextSibling() const;

    // Expanded state (1 expanded, the default).
    int Collapse() const { return m_collapse; }
    void SetCollapse(int value) { m_collapse = value; }
    // 1: the item is the current effect.
    int InUse() const { return m_inUse; }
    void SetInUse(int value) { m_inUse = value; }

private:
    int m_collapse = 1;
    int m_inUse = 0;
    std::unique_ptr<TrData> m_payload;
    CTreeData* m_parent;
    std::vector<std::unique_ptr<CTreeData>> m_children;
    std::string m_name;
};

} // namespace vy
