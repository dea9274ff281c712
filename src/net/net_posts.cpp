#include "net/net_posts.h"

TNetPostQueue g_NetPosts;

void TNetPostQueue::Post(TNetPost post)
{
    std::lock_guard lock(m_Mutex);
    m_Posts.push_back(std::move(post));
}

std::vector<TNetPost> TNetPostQueue::TakeAll()
{
    std::lock_guard lock(m_Mutex);
    std::vector<TNetPost> out;
    out.reserve(m_Posts.size());
    for (auto& p : m_Posts)
        out.push_back(std::move(p));
    m_Posts.clear();
    return out;
}

std::size_t TNetPostQueue::Size() const
{
    std::lock_guard lock(m_Mutex);
    return m_Posts.size();
}

void TNetPostQueue::Clear()
{
    std::lock_guard lock(m_Mutex);
    m_Posts.clear();
}
