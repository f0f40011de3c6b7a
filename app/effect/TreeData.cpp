/*
 * Implements tree nodes that are either plain named groups or items holding their own cloned
 * payload. Name and path accessors go to the payload when there is one and fall back to the node's
 * own name otherwise. Each node owns its children through unique pointers and keeps a raw pointer
 * to its parent, which NextSibling uses to find the node in its parent's list.
 */
#include "app/effect/TreeData.h"

namespace vy {

CTreeData::CTreeData(std::string name, CTreeData* parent)
    : m_parent(parent)
    , m_name(std::move(name))
{
}

CTreeData::~CTreeData() = default;

bool CTreeData::IsSamePath(const TrData& other) const
{
    return m_payload && m_payload->IsSamePath(other);
}

std::string CTreeData::GetName() const
{
    return m_payload ? m_payload->GetName() : m_name;
}

void CTreeData::SetName(const std::string& name)
{
    if (m_payload)
        m_payload->SetName(name);
    else
        m_name = name;
}

std::string CTreeData::GetPath() const
{
    return m_payload ? m_payload->GetPath() : std::string();
}

void CTreeData::SetPath(const std::string& path)
{
    if (m_payload)
        m_payload->SetPath(path);
}

std::string CTreeData::PathOrName() const
{
    return m_payload ? m_payload->GetPath() : m_name;
}

CTreeData* CTreeData::AddChild(const TrData& payload)
{
    // An existing child whose payload reports the same path is returned instead of adding a new
    // one; group children never match, since their IsSamePath is false without a payload.
    for (const auto& child : m_children)
        if (child->IsSamePath(payload))
            return child.get();
    auto child = std::make_unique<CTreeData>(std::string(), this);
    child->m_payload = payload.Clone();
    m_children.push_back(std::move(child));
    return m_children.back().get();
}

CTreeData* CTreeData::AddGroup(const std::string& name)
{
    m_children.push_back(std::make_unique<CTreeData>(name, this));
    return m_children.back().get();
}

CTreeData* CTreeData::NextSibling() const
{
    if (!m_parent)
        return nullptr;
    const auto& siblings = m_parent->m_children;
    // The loop stops one short of the end, so the last child gets null.
    for (size_t i = 0; i + 1 < siblings.size(); ++i)
        if (siblings[i].get() == this)
            return siblings[i + 1].get();
    return nullptr;
}

} // namespace vy
